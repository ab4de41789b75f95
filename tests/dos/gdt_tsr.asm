; GDTTSR.COM: stays resident and, as an XMS manager moving memory or the BIOS block
; move does, loads a descriptor table of its own inside every DOS call and leaves it
; loaded. Its entry 08h is a data segment, so a program that returns to protected mode
; through its own code selector without loading its own table again faults.
bits 16
    org 0x100
start:
    jmp install

old_dos:    dd 0
own_table:  dq 0
            dw 0xFFFF, 0x0000, 0x9200, 0x00CF   ; 08h: data, read/write, 4 GB
own_pointer:
            dw 15
            dd 0

dos_entry:
    lgdt [cs:own_pointer]
    jmp far [cs:old_dos]

install:
    mov ax, cs
    movzx eax, ax
    shl eax, 4
    add eax, own_table
    mov [own_pointer + 2], eax
    mov ax, 0x3521
    int 0x21
    mov [old_dos], bx
    mov [old_dos + 2], es
    mov dx, dos_entry
    mov ax, 0x2521
    int 0x21
    mov dx, (install - start + 0x100 + 15) / 16
    mov ax, 0x3100
    int 0x21
