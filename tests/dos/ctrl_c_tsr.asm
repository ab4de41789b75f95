; CTRLCTSR.COM: stays resident and gives DOS the Ctrl+C check MS-DOS makes in its
; console functions 0Bh and 08h (DOSBox's DOS makes none): a Ctrl+C waiting in the
; keyboard buffer is taken out, echoed as "^C" through the BIOS, INT 23h is called and
; the function starts again. It also types: "cube.v10" and Enter at once, and a Ctrl+C
; at the 200th console key call (06h, 08h or 0Bh).
bits 16
    org 0x100
start:
    jmp install

old_dos:    dd 0
key_calls:  dw 0

dos_entry:
    cmp ah, 0x06
    je .counted
    cmp ah, 0x08
    je .checked
    cmp ah, 0x0B
    je .checked
    jmp far [cs:old_dos]
.counted:
    call count_key_call
    jmp far [cs:old_dos]
.checked:
    call count_key_call
.check:
    push ax
    mov ah, 0x01
    int 0x16                    ; ZF: nothing waiting
    jz .no_break
    cmp al, 0x03
    jne .no_break
    xor ah, ah
    int 0x16
    push bx
    xor bx, bx
    mov ax, 0x0E5E              ; '^'
    int 0x10
    mov ax, 0x0E43              ; 'C'
    int 0x10
    pop bx
    pop ax
    int 0x23
    jmp .check
.no_break:
    pop ax
    jmp far [cs:old_dos]

count_key_call:
    inc word [cs:key_calls]
    cmp word [cs:key_calls], 200
    jne .done
    push ax
    push cx
    mov ah, 0x05
    mov cx, 0x2E03              ; scan code 2Eh, character 03h: Ctrl+C
    int 0x16
    pop cx
    pop ax
.done:
    ret

typed:      db 'cube.v10', 13
typed_end:

install:
    mov si, typed
.type:
    mov cl, [si]
    xor ch, ch
    mov ah, 0x05
    int 0x16
    inc si
    cmp si, typed_end
    jne .type
    mov ax, 0x3521
    int 0x21
    mov [old_dos], bx
    mov [old_dos + 2], es
    mov dx, dos_entry
    mov ax, 0x2521
    int 0x21
    mov dx, (typed - start + 0x100 + 15) / 16
    mov ax, 0x3100
    int 0x21
