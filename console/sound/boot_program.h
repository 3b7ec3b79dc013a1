// The sound unit's 64-byte boot program, mapped at $FFC0-$FFFF.
#pragma once

#include <array>
#include <cstdint>

namespace console {

// Upload protocol, as the main processor sees it on $2140-$2143:
//  1. waits until ports 0 and 1 read $AA and $BB;
//  2. puts the destination address in ports 2 and 3, a non-zero value in port 1
//     and $CC in port 0, and waits until port 0 echoes $CC;
//  3. for byte i of the block (i counts from 0, modulo 256): puts the byte in
//     port 1 and i in port 0, and waits for the echo of i;
//  4. to start another block, or to end: puts the new address in ports 2 and
//     3, a value in port 1 (non-zero: another block; zero: jump to the
//     address) and in port 0 a kick value 2 to 129 above the last index, and
//     waits for its echo.
// At the jump A = X = Y = 0, SP = $EF, the direct page is page 0 and $00-$01
// hold the entry address; ports 1-3 keep $BB, 0, 0 as they were set.
extern const std::array<uint8_t, 64> kSoundBootProgram;

}  // namespace console
