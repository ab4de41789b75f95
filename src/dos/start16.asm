; LORQUITH.EXE's real-mode start: checks that the machine can run the 32-bit
; image, shrinks the program's memory to what the image needs (so the command
; interpreter can still be run), copies the image to its address, enters
; protected mode and jumps to it. It stays resident below the image: the image
; calls back into it for each BIOS and DOS service, which runs in real mode
; with interrupts on, and for the return to DOS, after a processor fault too.
bits 16

image_base      equ 0x20000
code32          equ 0x08
data32          equ 0x10
code16          equ 0x18
data16          equ 0x20
fault_flag      equ 0x100
refused_status  equ 3
fault_status    equ 4

; The image's header (start32.asm).
h_magic         equ 0
h_entry         equ 4
h_resume        equ 8
h_file_end      equ 12
h_memory_end    equ 16
h_call          equ 20
h_call_selector equ 24
h_psp           equ 26
h_exit          equ 28
h_exit_selector equ 32
h_registers     equ 36

; The registers of a real-mode call (RealRegisters in real_mode.h).
r_eax           equ 0
r_ebx           equ 4
r_ecx           equ 8
r_edx           equ 12
r_esi           equ 16
r_edi           equ 20
r_ebp           equ 24
r_flags         equ 28
r_ds            equ 30
r_es            equ 32
r_interrupt     equ 34

; CS and SS start at the PSP, so offsets are offsets from the PSP as in a .COM
; program; the 32-byte header is not loaded, the code starts at 100h.
    org 0x100 - 32
mz_header:
    db 'MZ'
    dw file_size % 512
    dw (file_size + 511) / 512
    dw 0                        ; no relocations
    dw 2                        ; header paragraphs
    dw 0                        ; paragraphs needed beyond the file
    dw 0xFFFF                   ; paragraphs wanted: all
    dw 0xFFF0                   ; SS: the PSP
    dw stack_top
    dw 0
    dw start
    dw 0xFFF0                   ; CS: the PSP
    dw 0x1C
    dw 0
    times 32 - ($ - mz_header) db 0

start:
    push cs
    pop ds
    cld

    ; An 8086 keeps flags 15..12 set, a 286 in real mode keeps them clear.
    pushf
    pop ax
    and ax, 0x0FFF
    push ax
    popf
    pushf
    pop ax
    and ax, 0xF000
    cmp ax, 0xF000
    je no_386
    mov ax, 0x7000
    push ax
    popf
    pushf
    pop ax
    test ax, 0x7000
    jz no_386

    ; Protected mode already on: a memory manager or a multitasker runs DOS in virtual-8086 mode.
    smsw ax
    test al, 1
    jnz in_v86

    cmp dword [image + h_magic], 0x3233514C
    jne damaged

    ; Linear addresses of this stub and of the end of the program's memory.
    xor eax, eax
    mov ax, cs
    shl eax, 4
    mov [stub_linear], eax
    lea ebx, [eax + resident_end]
    cmp ebx, image_base
    ja loaded_high
    movzx ebx, word [2]
    shl ebx, 4
    mov [block_end], ebx
    mov edx, [image + h_memory_end]
    cmp edx, ebx
    ja too_little_memory

    ; Keep only what the image needs; the rest is for the command interpreter.
    sub edx, eax
    add edx, 15
    shr edx, 4
    mov bx, dx
    push cs
    pop es
    mov ah, 0x4A
    int 0x21
    jc too_little_memory

    ; Ctrl+C and Ctrl+Break are keys here, not the end of the program; a critical
    ; error (no disk in the drive, a write-protected disk) fails the call that met
    ; it, for the program to report, rather than asking on a graphics screen.
    ; DOS puts both handlers back when the program ends.
    mov ax, 0x2523
    mov dx, ignore_break
    int 0x21
    mov ax, 0x2524
    mov dx, fail_critical_error
    int 0x21

    ; Descriptors and far pointers that depend on where DOS loaded us.
    mov eax, [stub_linear]
    mov [gdt + code16 + 2], ax
    mov [gdt + data16 + 2], ax
    shr eax, 16
    mov [gdt + code16 + 4], al
    mov [gdt + data16 + 4], al
    mov eax, [stub_linear]
    add eax, gdt
    mov [gdt_pointer + 2], eax
    mov [to_real_call + 2], cs
    mov [to_real_exit + 2], cs
    mov eax, [image + h_resume]
    mov [to_resume], eax
    mov eax, [image + h_entry]
    mov [to_entry], eax
    mov eax, [image + h_file_end]
    sub eax, image_base
    mov [image_bytes], eax
    mov eax, [stub_linear]
    add eax, image
    mov [image_source], eax

    ; The image's part of the header: how to reach this stub.
    mov dword [image + h_call], call_real16
    mov word [image + h_call_selector], code16
    mov [image + h_psp], cs
    mov dword [image + h_exit], exit16
    mov word [image + h_exit_selector], code16
    mov eax, [stub_linear]
    add eax, registers
    mov [image + h_registers], eax

    cli
    lgdt [gdt_pointer]
    mov eax, cr0
    or al, 1
    mov cr0, eax
    jmp code16:copy_image

; The image goes up to its address, copied from its end down since the two may overlap.
copy_image:
    mov ax, data32
    mov ds, ax
    mov es, ax
    mov ecx, [cs:image_bytes]
    mov esi, [cs:image_source]
    lea esi, [esi + ecx - 1]
    mov edi, image_base
    lea edi, [edi + ecx - 1]
    std
    a32 rep movsb
    cld
    jmp far dword [cs:to_entry]

; From the image (16-bit protected mode): run the interrupt in the register block.
call_real16:
    mov ax, data16
    mov ds, ax
    mov es, ax
    mov fs, ax
    mov gs, ax
    mov ss, ax
    lidt [real_idt_pointer]
    mov eax, cr0
    and al, 0xFE
    mov cr0, eax
    jmp far [to_real_call]
real_call:
    mov ax, cs
    mov ds, ax
    mov fs, ax
    mov gs, ax
    mov ss, ax
    mov sp, stack_top
    mov al, [registers + r_interrupt]
    mov [interrupt_number], al
    jmp short .load                     ; the new instruction is fetched afresh
.load:
    mov eax, [registers + r_eax]
    mov ebx, [registers + r_ebx]
    mov ecx, [registers + r_ecx]
    mov edx, [registers + r_edx]
    mov esi, [registers + r_esi]
    mov edi, [registers + r_edi]
    mov ebp, [registers + r_ebp]
    mov es, [registers + r_es]
    mov ds, [registers + r_ds]
    sti
    db 0xCD                             ; int
interrupt_number:
    db 0x21
    cli
    ; EXEC may leave any stack: ours is set again before anything is pushed.
    mov [cs:registers + r_eax], eax
    mov ax, cs
    mov ss, ax
    mov sp, stack_top
    pushf
    pop word [cs:registers + r_flags]
    mov [cs:registers + r_ds], ds
    mov [cs:registers + r_es], es
    mov ds, ax
    mov [registers + r_ebx], ebx
    mov [registers + r_ecx], ecx
    mov [registers + r_edx], edx
    mov [registers + r_esi], esi
    mov [registers + r_edi], edi
    mov [registers + r_ebp], ebp
    cld
    ; The call may have loaded a table of its own (the BIOS block move, an XMS manager
    ; moving memory): ours again before the jump through its selectors.
    lgdt [gdt_pointer]
    mov eax, cr0
    or al, 1
    mov cr0, eax
    jmp far dword [cs:to_resume]

; From the image (16-bit protected mode): EAX is the exit status, or fault_flag
; and the vector, with ECX the faulting address.
exit16:
    mov dx, data16
    mov ds, dx
    mov es, dx
    mov fs, dx
    mov gs, dx
    mov ss, dx
    lidt [real_idt_pointer]
    mov edx, cr0
    and dl, 0xFE
    mov cr0, edx
    jmp far [to_real_exit]
real_exit:
    mov dx, cs
    mov ds, dx
    mov es, dx
    mov fs, dx
    mov gs, dx
    mov ss, dx
    mov sp, stack_top
    sti
    test ax, fault_flag
    jz .leave
    mov [fault_vector], al
    mov [fault_address], ecx
    mov ax, 0x0003
    int 0x10
    mov dx, fault_text
    call say
    movzx eax, byte [fault_vector]
    call say_decimal
    mov dx, fault_at_text
    call say
    mov eax, [fault_address]
    call say_hex
    mov dx, fault_end_text
    call say
    mov al, fault_status
.leave:
    mov ah, 0x4C
    int 0x21

ignore_break:
    iret

fail_critical_error:
    mov al, 3                           ; fail the call
    iret

; The refusals: each says why on standard error and ends with refused_status.
no_386:
    mov dx, no_386_text
    jmp refuse
in_v86:
    mov dx, v86_text
    jmp refuse
damaged:
    mov dx, damaged_text
    jmp refuse
loaded_high:
    mov dx, loaded_high_text
    call say
    mov eax, [stub_linear]
    shr eax, 10
    call say_decimal
    mov dx, kilobytes_end_text
    jmp refuse
too_little_memory:
    mov dx, memory_text
    call say
    mov eax, [image + h_memory_end]
    sub eax, [stub_linear]
    add eax, 1023
    shr eax, 10
    call say_decimal
    mov dx, memory_has_text
    call say
    mov eax, [block_end]
    sub eax, [stub_linear]
    shr eax, 10
    call say_decimal
    mov dx, kilobytes_end_text
refuse:
    call say
    mov ax, 0x4C00 + refused_status
    int 0x21

; Writes the zero-ended text at DS:DX to standard error.
say:
    push ax
    push bx
    push cx
    push di
    mov di, dx
    xor cx, cx
.count:
    cmp byte [di], 0
    je .write
    inc di
    inc cx
    jmp .count
.write:
    mov bx, 2
    mov ah, 0x40
    int 0x21
    pop di
    pop cx
    pop bx
    pop ax
    ret

; EAX in decimal, or in eight hexadecimal digits.
say_decimal:
    mov di, number_text + 11
    mov byte [di], 0
    mov ecx, 10
.digit:
    xor edx, edx
    div ecx
    add dl, '0'
    dec di
    mov [di], dl
    test eax, eax
    jnz .digit
    mov dx, di
    jmp say
say_hex:
    mov di, number_text
    mov cx, 8
.digit:
    rol eax, 4
    mov bl, al
    and bl, 15
    add bl, '0'
    cmp bl, '9'
    jbe .put
    add bl, 'A' - '9' - 1
.put:
    mov [di], bl
    inc di
    loop .digit
    mov byte [di], 0
    mov dx, number_text
    jmp say

no_386_text:        db "Lorquith needs an 80386 processor or later.", 13, 10, 0
v86_text:           db "Lorquith cannot start: the processor is in virtual-8086 mode. Start it without", 13, 10
                    db "EMM386 or another memory manager, and outside a multitasker's DOS box.", 13, 10, 0
damaged_text:       db "LORQUITH.EXE is damaged: its 32-bit part is missing.", 13, 10, 0
loaded_high_text:   db "Lorquith must be loaded in the first 128 KB of memory, and DOS loaded it at ", 0
memory_text:        db "Lorquith needs ", 0
memory_has_text:    db " KB of conventional memory, and has ", 0
kilobytes_end_text: db " KB.", 13, 10, 0
fault_text:         db "Lorquith stopped: processor fault ", 0
fault_at_text:      db " at address ", 0
fault_end_text:     db "h.", 13, 10, 0

align 8
gdt:
    dq 0
    dq 0x00CF9A000000FFFF       ; code32: flat, 4 GB
    dq 0x00CF92000000FFFF       ; data32: flat, 4 GB
    dq 0x00009A000000FFFF       ; code16: this stub, 64 KB (base set at start)
    dq 0x000092000000FFFF       ; data16: this stub, 64 KB
gdt_end:
gdt_pointer:
    dw gdt_end - gdt - 1
    dd 0
real_idt_pointer:
    dw 0x3FF
    dd 0
to_real_call:   dw real_call, 0
to_real_exit:   dw real_exit, 0
to_resume:      dd 0
                dw code32
to_entry:       dd 0
                dw code32
stub_linear:    dd 0
block_end:      dd 0
image_source:   dd 0
image_bytes:    dd 0
fault_address:  dd 0
fault_vector:   db 0
number_text:    times 12 db 0
align 4
registers:      times 36 db 0

align 16
    times 2048 db 0
stack_top:
resident_end:

align 16
image:
    incbin IMAGE_FILE
file_end:
file_size equ file_end - mz_header
