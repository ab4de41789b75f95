; The 32-bit side of the start-up: the image header the stub reads and fills
; in, the entry, the way into and back from real mode, and the processor
; faults, each of which ends the run through the stub with its number.
bits 32

code32      equ 0x08
data32      equ 0x10
fault_flag  equ 0x100

%macro load_data_segments 0
    mov ax, data32
    mov ds, ax
    mov es, ax
    mov fs, ax
    mov gs, ax
    mov ss, ax
%endmacro

extern image_main
extern image_file_end, image_bss_start, image_bss_end, image_stack_top, image_memory_end

global image_header, image_entry, call_real_interrupt, return_to_dos

section .image_header progbits alloc noexec
image_header:
    dd 0x3233514C           ; "LQ32"
    dd image_entry
    dd resume_from_real
    dd image_file_end
    dd image_memory_end
call_real:                  ; the stub's real-mode call, as a far pointer
    dd 0
    dw 0
    dw 0                    ; the PSP's segment
exit_to_dos:                ; the stub's return to DOS
    dd 0
    dw 0
    dw 0
    dd 0                    ; where the stub keeps the registers of a real-mode call

section .text
image_entry:
    load_data_segments
    mov esp, image_stack_top
    cld
    mov edi, image_bss_start
    mov ecx, image_bss_end
    sub ecx, edi
    xor eax, eax
    rep stosb
    call build_idt
    lidt [idt_pointer]
    call image_main
    jmp $

; Every vector leads to fault_entry with its number on the stack, but for the hardware
; interrupts: the first controller's IRQ 0-7 arrive at vectors 8-15 (DOS leaves them
; there, sharing them with processor exceptions), the second's IRQ 8-15 at 70h-77h.
build_idt:
    mov edi, idt
    mov esi, fault_stubs
    xor ecx, ecx
.next:
    mov eax, esi
    mov [edi], ax                       ; offset 15..0
    mov word [edi + 2], code32
    mov word [edi + 4], 0x8E00          ; present, ring 0, 32-bit interrupt gate
    shr eax, 16
    mov [edi + 6], ax                   ; offset 31..16
    add edi, 8
    add esi, fault_stub_size
    inc ecx
    cmp ecx, 256
    jb .next
    mov edi, idt + 8 * 8
    mov esi, irq_stubs
    mov ecx, 8
    call .gates
    mov edi, idt + 0x70 * 8
    mov ecx, 8
.gates:
    mov eax, esi
    mov [edi], ax
    shr eax, 16
    mov [edi + 6], ax
    add edi, 8
    add esi, fault_stub_size
    loop .gates
    ret

; No arguments: the interrupt and registers are already in the stub's block.
call_real_interrupt:
    pushad
    mov [saved_esp], esp
    jmp far [call_real]
resume_from_real:
    load_data_segments
    mov esp, [saved_esp]
    lidt [idt_pointer]
    popad
    ret

; [[noreturn]] void return_to_dos(uint32_t status)
return_to_dos:
    cli
    mov eax, [esp + 4]
    and eax, 0xFF
    xor ecx, ecx
    jmp far [exit_to_dos]

; Vectors 8, 10 to 14 and 17 push an error code; the others do not.
fault_entry:
    mov eax, [esp]                      ; the vector
    cmp eax, 32
    jae .without_code
    mov edx, 0x27D00                    ; bit per vector with an error code: 8, 10-14, 17
    bt edx, eax
    jc .with_code
.without_code:
    mov ecx, [esp + 4]                  ; the faulting address
    jmp .report
.with_code:
    mov ecx, [esp + 8]
.report:
    mov bx, data32
    mov ds, bx
    mov ss, bx
    mov esp, image_stack_top            ; whatever the stack was, this one is good
    or eax, fault_flag
    jmp far [exit_to_dos]

; A hardware interrupt in protected mode runs its real-mode handler (the BIOS clock,
; the keyboard and Ctrl+Break, whatever drivers hooked), so DOS keeps time while the
; program draws. On vectors 8-15 the controller's in-service bit tells an interrupt from
; a processor exception; vector 15 with none is the controller's spurious IRQ 7.
irq_entry:
    cmp dword [esp], 8
    jae .reflect
    push eax
    push ecx
    mov al, 0x0B                        ; read the in-service register next
    out 0x20, al
    in al, 0x20
    mov ecx, [esp + 8]
    bt eax, ecx
    pop ecx
    pop eax
    jc .reflect
    cmp dword [esp], 7
    je .spurious
    add dword [esp], 8                  ; an exception: its vector
    jmp fault_entry
.spurious:
    add esp, 4
    iret
.reflect:
    pushad
    mov eax, [esp + 32]
    add eax, 8
    cmp eax, 16
    jb .vector
    add eax, 0x70 - 16
.vector:
    mov edi, [image_header + 36]        ; the stub's register block
    mov [edi + 34], al
    call call_real_interrupt
    popad
    add esp, 4
    iret

align 16
irq_stubs:
%assign irq 0
%rep 16
    push dword irq
    jmp near irq_entry
    align 16
%assign irq irq + 1
%endrep

align 16
fault_stubs:
%assign vector 0
%rep 256
    push dword vector
    jmp near fault_entry
    align 16
%assign vector vector + 1
%endrep
fault_stub_size equ 16

section .data
idt_pointer:
    dw 256 * 8 - 1
    dd idt

section .bss
saved_esp: resd 1
alignb 8
idt: resb 256 * 8
