/* The 4 KiB EEPROM at $F000, its last two bytes the reset vector. */
OUTPUT_FORMAT("elf32-m68hc12")
OUTPUT_ARCH(m68hc12)
ENTRY(boot)
MEMORY
{
  eeprom  (rx) : ORIGIN = 0xF000, LENGTH = 0x0FFE
  vectors (r)  : ORIGIN = 0xFFFE, LENGTH = 2
}
SECTIONS
{
  .text    : { *(.text) } > eeprom
  .vectors : { *(.vectors) } > vectors
}
