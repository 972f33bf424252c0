; 812demoBoot -- demonstration program and serial boot loader for the
; MC68HC812A4 production test board. Lives in the 4 KiB EEPROM at $F000;
; the reset vector points at the boot loader. firmware/README.md says the
; same for the bench, with an example session.
;
; Clock: 16 MHz crystal, 8 MHz E clock.
;
; Boot loader, on SCI0 at 9600 baud (9615: 8 MHz / (16 * 52)), 8N1:
;  1. After reset it listens for 0.5 s; other bytes than 'B' are ignored
;     and do not lengthen the window.
;  2. Host sends 'B'; the loader answers '>'.
;  3. Host sends the program's length N, 2 bytes, high byte first,
;     1 <= N <= 1018; then the N bytes; then their sum modulo 256.
;  4. Loader answers '+' and jumps to $0800, or '-' (N out of range: at
;     once, before any program byte; a bad sum: after it) and listens
;     for another 0.5 s before it starts the demonstration.
;  5. A gap of more than 1 s before any byte of step 3 ends the load
;     without an answer: the demonstration starts.
; The program is loaded at $0800 up to $0BF9; $0BFA-$0BFF hold the
; loader's stack while it receives.
;
; What a loaded program finds on entry at $0800: SP = $0C00 (its stack
; may use the RAM above its own last byte); interrupts masked (I set, as
; after reset); the COP watchdog off for good (COPCTL's rate is written
; once after reset); SCI0 on at 9600 baud, transmitter and receiver, no
; interrupts; the port T pull-ups on; every other register as after
; reset. No interrupt vector leads into RAM: the vectors are in EEPROM
; and only reset is set, so a loaded program must not enable interrupts.
;
; Demonstration: prints its banner on SCI0, then plays the light show of
; SHOW on port A (LEDs, active high) for ever, each step for the ticks
; of 10 ms SHOW gives it. Port T line 0 low (the button, pulled up
; by the port's pull-ups) holds the show on its current step.

; ---- registers (single-chip mode, block at $0000) ----
PORTA   = 0x00
DDRA    = 0x02
COPCTL  = 0x16
TMSK2   = 0x8D
PORTT   = 0xAE
DDRT    = 0xAF
SC0BDH  = 0xC0
SC0BDL  = 0xC1
SC0CR2  = 0xC3
SC0SR1  = 0xC4
SC0DRL  = 0xC7

TDRE    = 0x80          ; SC0SR1: transmit data register empty
RDRF    = 0x20          ; SC0SR1: receive data register full
TE_RE   = 0x0C          ; SC0CR2: transmitter and receiver on
PUPT    = 0x20          ; TMSK2: port T pull-ups on
SBR9600 = 52            ; 8 MHz / (16 * 9600)

RAM     = 0x0800        ; 1 KiB on-chip RAM
RAMEND  = 0x0C00
STACK   = 6             ; getc's return address, X and Y
MAXLEN  = RAMEND-RAM-STACK
POLL    = 10000         ; brset (5 cycles) + dbne (3): 10 ms at 8 MHz
DELAY   = 26666         ; dbne (3 cycles): 10 ms at 8 MHz
LISTEN  = 50            ; ticks of POLL the loader listens: 0.5 s
GAP     = 100           ; ticks of POLL getc waits for a byte: 1 s

        .sect .text
        .globl boot

; ---- boot loader ----
boot:   lds     #RAMEND
        clr     COPCTL          ; no watchdog: the show waits in loops
        clr     SC0BDH
        movb    #SBR9600,SC0BDL
        movb    #TE_RE,SC0CR2
        bset    TMSK2,#PUPT     ; port T pulled up: the button pulls line 0 low
        ldab    #LISTEN
listen: ldy     #POLL
poll:   brset   SC0SR1,#RDRF,heard
        dbne    y,poll
        dbne    b,listen
        bra     demo
heard:  ldaa    SC0DRL
        cmpa    #'B
        bne     poll            ; noise on the line: listen on, the window unchanged
        ldaa    #'>
        bsr     putc
        bsr     getc            ; length, high byte first
        tab
        bsr     getc
        exg     a,b             ; D = length
        tfr     d,y
        cpy     #0
        beq     reject          ; nothing to run
        cpy     #MAXLEN
        bhi     reject          ; does not fit beside the stack
        ldx     #RAM
        clrb                    ; running sum
fetch:  bsr     getc
        staa    1,x+
        aba
        tab
        dbne    y,fetch
        bsr     getc
        cba
        bne     reject
        ldaa    #'+
        bsr     putc
        jmp     RAM
reject: ldaa    #'-
        bsr     putc
        ldab    #LISTEN
        bra     listen

; Sends A on SCI0.
putc:   brclr   SC0SR1,#TDRE,putc
        staa    SC0DRL
        rts

; Waits up to GAP ticks for a byte on SCI0 and returns it in A, keeping
; B, X and Y. On a silent line the load is over: the demo, stack reset.
getc:   pshx
        pshy
        ldx     #GAP
gtick:  ldy     #POLL
gpoll:  brset   SC0SR1,#RDRF,gread
        dbne    y,gpoll
        dbne    x,gtick
        lds     #RAMEND
        bra     demo
gread:  ldaa    SC0DRL
        puly
        pulx
        rts

; ---- demonstration ----
demo:   ldx     #banner
print:  ldaa    1,x+
        beq     lights
        bsr     putc
        bra     print
lights: movb    #0xFF,DDRA
        clr     DDRT            ; port T: inputs (button on line 0)
show:   ldx     #SHOW
step:   ldaa    1,x+            ; pattern
        cmpa    #0xFF
        beq     show            ; end of the show: from the top
        staa    PORTA
        ldab    1,x+            ; how long, in ticks
hold:   brclr   PORTT,#0x01,hold ; button pressed: stay on this step
        ldy     #DELAY
wait:   dbne    y,wait
        dbne    b,hold
        bra     step

banner: .ascii  "\r\nMC68HC812A4 demo - test board passed\r\n"
        .ascii  "Port A: light show on the eight LEDs.\r\n"
        .ascii  "Hold the button on port T line 0 to freeze the show.\r\n"
        .ascii  "Boot loader: send 'B' within 0.5 s of reset, then\r\n"
        .ascii  "length (2 bytes, 1-1018), program, sum: runs at $0800.\r\n"
        .ascii  "Answer '+': it runs; '-': refused.\r\n\0"

; The light show: pattern for port A, then ticks to show it. 0xFF ends it
; (so all eight LEDs never light at once). Walking and bouncing light at
; three speeds, filling and emptying bars, closing curtain, flashes, pulse.
SHOW:
        .byte   0x01,8, 0x02,8, 0x04,8, 0x08,8, 0x10,8, 0x20,8, 0x40,8, 0x80,8
        .byte   0x40,8, 0x20,8, 0x10,8, 0x08,8, 0x04,8, 0x02,8
        .byte   0x01,6, 0x02,6, 0x04,6, 0x08,6, 0x10,6, 0x20,6, 0x40,6, 0x80,6
        .byte   0x40,6, 0x20,6, 0x10,6, 0x08,6, 0x04,6, 0x02,6
        .byte   0x01,4, 0x02,4, 0x04,4, 0x08,4, 0x10,4, 0x20,4, 0x40,4, 0x80,4
        .byte   0x40,4, 0x20,4, 0x10,4, 0x08,4, 0x04,4, 0x02,4
        .byte   0x01,10, 0x03,10, 0x07,10, 0x0F,10, 0x1F,10, 0x3F,10, 0x7F,10
        .byte   0x7E,10, 0x7C,10, 0x78,10, 0x70,10, 0x60,10, 0x40,10, 0x00,10
        .byte   0x80,10, 0xC0,10, 0xE0,10, 0xF0,10, 0xF8,10, 0xFC,10, 0xFE,10
        .byte   0x7E,10, 0x3E,10, 0x1E,10, 0x0E,10, 0x06,10, 0x02,10, 0x00,10
        .byte   0x81,8, 0x42,8, 0x24,8, 0x18,8, 0x24,8, 0x42,8
        .byte   0x81,8, 0x42,8, 0x24,8, 0x18,8, 0x24,8, 0x42,8
        .byte   0x55,20, 0xAA,20, 0x55,20, 0xAA,20, 0x55,20, 0xAA,20
        .byte   0x0F,20, 0xF0,20, 0x0F,20, 0xF0,20, 0x0F,20, 0xF0,20
        .byte   0x18,6, 0x3C,6, 0x7E,6, 0x3C,6, 0x18,6, 0x00,6
        .byte   0x18,6, 0x3C,6, 0x7E,6, 0x3C,6, 0x18,6, 0x00,12
        .byte   0x00,30, 0xFE,25, 0x00,25, 0xFE,25, 0x00,50
        .byte   0xFF

        .sect .vectors,"a"
        .word   boot            ; $FFFE: reset
