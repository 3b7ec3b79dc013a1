// Places the range-coded blob named by EMBEDDED_BLOB (a build setting) in
// read-only data between embedded_image_begin and embedded_image_end.
#pragma once

#ifndef EMBEDDED_BLOB
#error "EMBEDDED_BLOB must name the packed image"
#endif

asm(".section .rdata$embedded,\"dr\"\n"
    ".balign 16\n"
    ".globl embedded_image_begin\n"
    "embedded_image_begin:\n"
    ".incbin \"" EMBEDDED_BLOB "\"\n"
    ".globl embedded_image_end\n"
    "embedded_image_end:\n"
    ".text\n");
