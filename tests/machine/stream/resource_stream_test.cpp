// Resources through FileStream: packed by the packer's code, found by name,
// deciphered (AES through the decipher seam) and decoded back byte for byte.
#include <gtest/gtest.h>

#include <cstring>

#include "machine/stream/aes_decipher.h"
#include "machine/stream/file_stream.h"
#include "machine/stream/resource_key.h"
#include "machine/stream/resource_stream.h"
#include "stream_test_util.h"
#include "tools/rcpack/resource_packer.h"

namespace {

using machine::FileStream;
using streamtest::ResourceTable;

// Copies the 16 bytes of the machine's resource key into the packer's key type, so that whatever
// the packer enciphers here is enciphered under the key the stream deciphers with.
rcpack::Key BuildKey() {
  rcpack::Key key;
  std::memcpy(key.data(), machine::kResourceKey, 16);
  return key;
}

// Reads in 4096-byte chunks until Read returns a count that is not positive. The check after the
// loop requires that count to be 0, so an error return of -1 fails the test instead of passing as
// a clean end.
std::vector<uint8_t> ReadAll(FileStream& f) {
  std::vector<uint8_t> out;
  uint8_t buf[4096];
  int n;
  while ((n = f.Read(buf, sizeof buf)) > 0) out.insert(out.end(), buf, buf + n);
  EXPECT_EQ(n, 0);
  return out;
}

// Turns each pair of hex digits into one byte, for example "0a1f" into {0x0a, 0x1f}. A trailing
// odd digit is dropped, because the loop needs both s[0] and s[1].
std::vector<uint8_t> Hex(const char* s) {
  std::vector<uint8_t> out;
  for (; s[0] && s[1]; s += 2) out.push_back(static_cast<uint8_t>(std::stoi(std::string(s, 2), nullptr, 16)));
  return out;
}

// The block enciphered as it is (the word XOR the mask is m).
std::vector<uint8_t> Block(uint32_t first_word) {
  // A single 16-byte block, which is the smallest whole unit that the cipher takes.
  std::vector<uint8_t> block(16, 0);
  // The stored word is first_word XOR the mask, so XORing the deciphered word with the mask gives
  // first_word back. The PLAIN case checks exactly this.
  uint32_t w = first_word ^ machine::kResourceMask;
  // Little-endian order: byte 0 holds the lowest 8 bits of w, byte 3 the highest.
  for (int i = 0; i < 4; ++i) block[static_cast<size_t>(i)] = static_cast<uint8_t>(w >> (8 * i));
  return rcpack::EncipherAes128Ecb(BuildKey(), block);
}

// FIPS-197 appendix C.1, both directions, in place and across blocks.
TEST(Aes128, Fips197Vector) {
  // The key bytes are 0, 1, ..., 15.
  uint8_t key[16];
  for (int i = 0; i < 16; ++i) key[i] = static_cast<uint8_t>(i);
  std::vector<uint8_t> plain = Hex("00112233445566778899aabbccddeeff");
  std::vector<uint8_t> cipher = Hex("69c4e0d86a7b0430d8cdb78070b4c55a");

  // Two copies of the cipher block make 32 bytes. Deciphering them with the same input and output
  // pointer checks in-place use, and checks that each block decodes on its own.
  std::vector<uint8_t> two = cipher;
  two.insert(two.end(), cipher.begin(), cipher.end());
  ASSERT_TRUE(machine::DecipherAes128Ecb(key, two.data(), two.data(), two.size()));
  EXPECT_TRUE(std::equal(plain.begin(), plain.end(), two.begin()));
  EXPECT_TRUE(std::equal(plain.begin(), plain.end(), two.begin() + 16));

  rcpack::Key k;
  std::memcpy(k.data(), key, 16);
  // The other direction: the packer's encipher must turn the plain block back into the expected
  // cipher block.
  EXPECT_EQ(rcpack::EncipherAes128Ecb(k, plain), cipher);

  uint8_t out[16];
  // 15 bytes is not a whole number of blocks, so the decipher refuses instead of handling a
  // partial block.
  EXPECT_FALSE(machine::DecipherAes128Ecb(key, cipher.data(), out, 15));
}

TEST(ResourceStream, PackedResourcesReadBackByteForByte) {
  const uint32_t mask = machine::kResourceMask;
  // 2048 bytes of noise, which is a multiple of 16, so plain storage adds no bytes.
  std::vector<uint8_t> font = streamtest::SampleBytes(2048, 3, true);
  while (!rcpack::CanStorePlain(font, mask)) ++font[0];
  std::string conf = "Title Demo\r\nDrive1 0r:System\t1:Scenario\r\n";

  struct Case {
    const char* name;
    std::vector<uint8_t> content;
    rcpack::Storage storage;
    // When true, the packed size must equal the content size exactly. 2048 and 40000 are both
    // multiples of 16.
    bool stored_plain;  // expected choice of the packer
  } cases[] = {
      {"CONF", std::vector<uint8_t>(conf.begin(), conf.end()), rcpack::Storage::kAuto, false},
      {"TROM", font, rcpack::Storage::kPlain, true},
      {"NOISE", streamtest::SampleBytes(40000, 4, true), rcpack::Storage::kAuto, true},
      {"FONTZ", font, rcpack::Storage::kCompressed, false},
      {"DISK", streamtest::SampleBytes(300000, 5), rcpack::Storage::kAuto, false},  // pieces of 64 KB
      {"EMPTY", {}, rcpack::Storage::kAuto, false},
      {"ONE", {0x41}, rcpack::Storage::kAuto, false},
  };

  ResourceTable table;
  for (const Case& c : cases) {
    // Every case is packed with the same key and mask that the stream uses to read it back.
    std::vector<uint8_t> packed = rcpack::PackResource(c.content, BuildKey(), mask, c.storage);
    // Output is enciphered in whole 16-byte blocks, so each packed size, even for EMPTY and ONE,
    // is a multiple of 16.
    EXPECT_EQ(packed.size() % 16, 0u) << c.name;
    if (c.stored_plain) {
      EXPECT_EQ(packed.size(), c.content.size()) << c.name;
    }
    table.Add(c.name, packed);
  }
  // Until this object goes out of scope, "*" paths look names up in the table instead of the
  // program's own resources.
  machine::ScopedResourceSource scope(table);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FileStream f;
    // A leading '*' makes Open look up a resource by name, for example "*CONF", instead of opening
    // a file.
    std::string path = "*";
    path.append(c.name);
    ASSERT_TRUE(f.Open(path.c_str(), 0));
    // Resources open read-only even though mode 0 was asked for.
    EXPECT_EQ(f.GetFlags(), machine::kStreamOpen | machine::kStreamReadOnly);
    // The round trip must be exact for every storage choice, including empty content and a single
    // byte.
    EXPECT_TRUE(ReadAll(f) == c.content);
  }

  // 20 bytes of value 1 forced to plain storage throw instead of being packed some other way.
  EXPECT_THROW(rcpack::PackResource(std::vector<uint8_t>(20, 1), BuildKey(), mask, rcpack::Storage::kPlain),
               std::runtime_error);
}

TEST(ResourceStream, SeekClampsToTheContent) {
  std::vector<uint8_t> content = streamtest::SampleBytes(1000, 6);
  ResourceTable table;
  // The default storage choice is used here, and 1000 bytes is not a multiple of 16.
  table.Add("DATA", rcpack::PackResource(content, BuildKey(), machine::kResourceMask));
  machine::ScopedResourceSource scope(table);
  // Opened through the constructor. The seek steps below assume the open succeeded.
  FileStream f("*DATA", 0);

  struct Step {
    // origin 0 counts from the start, 1 from the current position and 2 from the end. Any other
    // origin fails.
    int position, origin;
    bool ok;
    int tell;
  } steps[] = {
      {100, 0, true, 100}, {50, 1, true, 150},      {-10, 2, true, 990}, {5000, 0, true, 1000},
      {-5000, 1, true, 0}, {2000000000, 2, true, 1000}, {0, 3, false, 1000},
  };
  // Trace: 100 gives 100, then +50 gives 150, end-10 gives 990. 5000 clamps to 1000, 150... then
  // current-5000 clamps to 0, end+2000000000 clamps to 1000, and origin 3 fails and leaves 1000.
  for (const Step& s : steps) {
    EXPECT_EQ(f.Seek(s.position, s.origin), s.ok) << s.position << "," << s.origin;
    EXPECT_EQ(f.Tell(), s.tell) << s.position << "," << s.origin;
  }
  uint8_t buf[16];
  // At position 1000 nothing is left, so Read returns 0 and does not fail.
  EXPECT_EQ(f.Read(buf, 16), 0);  // at the end
  // From the end, -3 puts the position at 997.
  ASSERT_TRUE(f.Seek(-3, 2));
  // Only 3 bytes remain, so a request for 16 returns 3. The last of them, buf[2], is content[999].
  EXPECT_EQ(f.Read(buf, 16), 3);
  EXPECT_EQ(buf[2], content[999]);
  // A negative length reads nothing and returns 0.
  EXPECT_EQ(f.Read(buf, -1), 0);

  // Read-only: the file object refuses writes; the stream itself writes none.
  EXPECT_EQ(f.Write(buf, 1), -1);
  // Truncation is refused as well.
  EXPECT_FALSE(f.SetEndOfFile());
  // The refused write and truncation leave no error code set.
  EXPECT_EQ(f.GetError(), 0);
  // Creates the bare stream by name, without the "*" prefix and without FileStream in between.
  std::unique_ptr<machine::CipherResourceStream> raw(machine::CipherResourceStream::Create("DATA"));
  ASSERT_TRUE(raw);
  // The bare stream takes the write call but reports 0 bytes written, unlike the -1 that
  // FileStream returns.
  EXPECT_EQ(raw->Write(buf, 1), 0);
}

TEST(ResourceStream, SizeWordZeroOpensEmpty) {
  ResourceTable table;
  // A single block whose first word, after the mask, is 0.
  table.Add("ZERO", Block(0));
  machine::ScopedResourceSource scope(table);
  FileStream f("*ZERO", 0);
  // A size word of 0 still opens the resource.
  ASSERT_TRUE(f.GetFlags() & machine::kStreamOpen);
  // Seeking to the end must land at 0, which shows the content length is 0.
  ASSERT_TRUE(f.Seek(0, 2));
  EXPECT_EQ(f.Tell(), 0);
}

TEST(ResourceStream, OpenFailuresAndFallback) {
  ResourceTable table;
  // Claims 1000 compressed bytes, then a stream of zeros: a block of 0 codes.
  table.Add("BROKEN", Block(1000 * 77));
  // Not a whole number of blocks: cannot be enciphered, read as stored.
  std::vector<uint8_t> odd = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  // 10 bytes cannot be a whole cipher block, so they are stored in the table exactly as they are.
  table.Add("ODD", odd);
  // The first word names a plain resource: deciphered bytes as they are.
  table.Add("PLAIN", Block(78));
  machine::ScopedResourceSource scope(table);

  FileStream f;
  // A name that is not in the table fails and leaves the stream closed, with flags 0.
  EXPECT_FALSE(f.Open("*MISSING", 0));
  EXPECT_EQ(f.GetFlags(), 0);
  // An empty name after '*' fails.
  EXPECT_FALSE(f.Open("*", 0));
  // A resource that fails to decode fails the open and leaves flags at 0.
  EXPECT_FALSE(f.Open("*BROKEN", 0));  // not handed out still enciphered
  EXPECT_EQ(f.GetFlags(), 0);

  ASSERT_TRUE(f.Open("*ODD", 0));
  // The ODD bytes come back unchanged.
  EXPECT_TRUE(ReadAll(f) == odd);

  // OpenResource takes the bare name, without the '*' prefix.
  ASSERT_TRUE(f.OpenResource("PLAIN"));
  std::vector<uint8_t> plain = ReadAll(f);
  // A plain resource is the whole deciphered block, so all 16 bytes come back.
  ASSERT_EQ(plain.size(), 16u);
  // The first four bytes, read little-endian, still hold the masked word that Block wrote.
  EXPECT_EQ(plain[0] | plain[1] << 8 | plain[2] << 16 | static_cast<uint32_t>(plain[3]) << 24,
            78u ^ machine::kResourceMask);
}

// Natively the program has no resources; replacing the source is scoped.
TEST(ResourceStream, SourceIsScoped) {
  ResourceTable table;
  table.Add("X", Block(78));
  {
    machine::ScopedResourceSource scope(table);
    // The stream is opened and closed within this one expression. A nonzero flags value means it
    // opened.
    EXPECT_TRUE(FileStream("*X", 0).GetFlags());
  }
  // Once the scope has ended, the current source is again the program's own.
  EXPECT_EQ(&machine::CurrentResourceSource(), &machine::ProgramResources());
}

}  // namespace
