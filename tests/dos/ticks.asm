; TICKS.COM: prints the BIOS clock's tick count (0040:006C, 18.2 a second) in decimal.
bits 16
    org 0x100
    push ds
    mov ax, 0x40
    mov ds, ax
    cli
    mov eax, [0x6C]
    sti
    pop ds
    mov ebx, 10
    mov di, digits_end
.digit:
    xor edx, edx
    div ebx
    add dl, '0'
    dec di
    mov [di], dl
    test eax, eax
    jnz .digit
    mov dx, di
    mov ah, 0x09
    int 0x21
    mov ax, 0x4C00
    int 0x21
digits:     times 12 db 0
digits_end: db 13, 10, '$'
