/* The flat 32-bit image: linked at 0x20000, where the stub copies it; the
   header first, then code, data, the cleared memory and the stack. */
ENTRY(image_entry)

SECTIONS
{
  . = 0x20000;
  /* Data the stub reads, not code: a section of its own, so no disassembly takes it for code. */
  .image_header : { KEEP(*(.image_header)) }
  .text : { *(.text .text.*) }
  .rodata : { *(.rodata .rodata.*) }
  .data : { *(.data .data.*) }
  .init_array : { *(.init_array .init_array.* .ctors .ctors.*) }
  . = ALIGN(16);
  image_file_end = .;
  .bss (NOLOAD) : {
    image_bss_start = .;
    *(.bss .bss.* COMMON)
    . = ALIGN(16);
    image_bss_end = .;
  }
  . = ALIGN(16);
  image_stack_bottom = .;
  . += 0x10000;
  image_stack_top = .;
  image_memory_end = .;

  video_memory = 0xA0000;

  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) }
}

/* No constructors run: nothing may need one. */
ASSERT(SIZEOF(.init_array) == 0, "a static constructor would never run")
ASSERT(image_memory_end <= 0xA0000, "the image does not fit in conventional memory")
