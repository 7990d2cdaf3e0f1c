/*
 * The nRF52832 device: its exception and interrupt numbers and the register
 * blocks the firmware uses (CLOCK, POWER, UART0 and UARTE0, GPIO P0, GPIOTE,
 * RTC, NVMC, TIMER, PPI, WDT, RNG, TEMP, RADIO, FICR), laid out as in the chip's register map.
 * Registers nobody here uses are reserved words. Offsets of the later blocks
 * are those of research/storage-buses-facts.md (UARTE, WDT, RNG, TEMP) and
 * research/radio-facts.md (PPI, RADIO).
 */
/* Register tables aligned by hand. */
/* clang-format off */
#ifndef NRF52_H
#define NRF52_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Numbers follow the CMSIS convention: the exception number that IPSR reports, minus 16. HardFault
   is exception 3, hence -13; the first interrupt line is exception 16, hence 0. print_ipsr in
   panic.cpp does the same subtraction, so the number it prints can be looked up here directly. A
   value must match the hardware's vector position, otherwise enabling or prioritising one line
   would act on another. */
typedef enum {
    Reset_IRQn                                  = -15,
    NonMaskableInt_IRQn                         = -14,
    HardFault_IRQn                              = -13,
    MemoryManagement_IRQn                       = -12,
    BusFault_IRQn                               = -11,
    UsageFault_IRQn                             = -10,
    /* The jump from -10 to -5 skips exceptions 7 to 10, which the Cortex-M4 architecture reserves.
       thread_arch_start_threading raises this exception with its svc instruction. */
    SVCall_IRQn                                 = -5,
    DebugMonitor_IRQn                           = -4,
    PendSV_IRQn                                 = -2,
    SysTick_IRQn                                = -1,
    /* One line for two register blocks, as CLOCK and POWER sit at the same base address. A handler
       has to look at the event registers to learn which source raised it. */
    POWER_CLOCK_IRQn                            = 0,
    RADIO_IRQn                                  = 1,
    UARTE0_UART0_IRQn                           = 2,
    /* The serial controllers of one instance share a line just as they share a register block, so
       a single handler serves whichever of them is enabled. */
    SPIM0_SPIS0_TWIM0_TWIS0_SPI0_TWI0_IRQn      = 3,
    SPIM1_SPIS1_TWIM1_TWIS1_SPI1_TWI1_IRQn      = 4,
    NFCT_IRQn                                   = 5,
    GPIOTE_IRQn                                 = 6,
    SAADC_IRQn                                  = 7,
    TIMER0_IRQn                                 = 8,
    TIMER1_IRQn                                 = 9,
    TIMER2_IRQn                                 = 10,
    RTC0_IRQn                                   = 11,
    TEMP_IRQn                                   = 12,
    RNG_IRQn                                    = 13,
    ECB_IRQn                                    = 14,
    CCM_AAR_IRQn                                = 15,
    WDT_IRQn                                    = 16,
    RTC1_IRQn                                   = 17,
    QDEC_IRQn                                   = 18,
    COMP_LPCOMP_IRQn                            = 19,
    SWI0_EGU0_IRQn                              = 20,
    SWI1_EGU1_IRQn                              = 21,
    SWI2_EGU2_IRQn                              = 22,
    SWI3_EGU3_IRQn                              = 23,
    SWI4_EGU4_IRQn                              = 24,
    SWI5_EGU5_IRQn                              = 25,
    TIMER3_IRQn                                 = 26,
    TIMER4_IRQn                                 = 27,
    PWM0_IRQn                                   = 28,
    PDM_IRQn                                    = 29,
    /* 30 and 31 are skipped on purpose. On this chip a peripheral's line equals its position in
       the 0x1000-spaced address map, and positions 30 (0x4001E000, NVMC) and 31 (0x4001F000, PPI)
       belong to blocks that have no interrupt. */
    MWU_IRQn                                    = 32,
    PWM1_IRQn                                   = 33,
    PWM2_IRQn                                   = 34,
    SPIM2_SPIS2_SPI2_IRQn                       = 35,
    RTC2_IRQn                                   = 36,
    I2S_IRQn                                    = 37,
} IRQn_Type;

/* Implemented priority bits per priority byte (bits 7 to 5). */
#define __NVIC_PRIO_BITS    3

/* Clock control; shares its base address with POWER. */
typedef struct {
    /* Writing 1 to a task register starts the action and returns at once; completion shows up
       later in the matching event register. cpu_init therefore writes this task and then polls
       EVENTS_HFCLKSTARTED. */
    volatile uint32_t TASKS_HFCLKSTART;
    volatile uint32_t RESERVED0;
    volatile uint32_t TASKS_LFCLKSTART;
    /* A reserved array's length is the gap in bytes divided by four. The previous register ends at
       0x00C and the events begin at 0x100, so (0x100 - 0x00C) / 4 = 61 words. */
    volatile uint32_t RESERVED1[61];
    /* The hardware sets an event to 1 and leaves it set until software writes 0. cpu_init clears
       this one before starting the oscillator; with a stale 1 its wait loop would end before the
       crystal runs. */
    volatile uint32_t EVENTS_HFCLKSTARTED;
    volatile uint32_t EVENTS_LFCLKSTARTED;
    volatile uint32_t RESERVED2;
    volatile uint32_t EVENTS_DONE;
    volatile uint32_t EVENTS_CTTO;
    volatile uint32_t RESERVED3[124];
    /* INTENSET and INTENCLR act only on the bits written as 1 and ignore zeros. One source can
       thus be switched with a single store, without a read-modify-write that an interrupt could
       split. */
    volatile uint32_t INTENSET;
    volatile uint32_t INTENCLR;
    volatile uint32_t RESERVED4[131];
    /* Picks the source of the 32.768 kHz clock and has to be written while that clock is stopped.
       cpu_init selects the crystal here but does not trigger TASKS_LFCLKSTART, so the
       low-frequency clock's users depend on a later start. */
    volatile uint32_t LFCLKSRC;
} NRF_CLOCK_Type;

/* RESETREAS at 0x400 is the chip's published register map; the research
 * notes name only its DOG bit. */
typedef struct {
    /* These 256 words cover the offsets where NRF_CLOCK_Type has its tasks, events and interrupt
       enables. The registers named in the two structs do not collide: 0x400 and 0x500 here both
       fall inside RESERVED4 of the clock layout. */
    volatile uint32_t RESERVED0[256];
    /* Bits accumulate over successive resets until they are cleared, so code that wants only the
       latest cause has to clear the register after reading it. */
    volatile uint32_t RESETREAS;    /* why the chip last reset; write 1 to clear */
    volatile uint32_t RESERVED1[63];
    /* Writing 1 puts the chip into its deepest sleep. Execution does not resume after the store:
       waking up goes through a reset, and start-up runs again from the reset handler. */
    volatile uint32_t SYSTEMOFF;
} NRF_POWER_Type;

/* The legacy UART (not the EasyDMA UARTE). */
typedef struct {
    volatile uint32_t TASKS_STARTRX;
    volatile uint32_t RESERVED0;
    volatile uint32_t TASKS_STARTTX;
    volatile uint32_t RESERVED1[63];
    /* Signals that a byte can be read from RXD. Clear the event before reading the byte: cleared
       afterwards, it could wipe out the signal for the next byte, which may arrive in between. */
    volatile uint32_t EVENTS_RXDRDY;
    volatile uint32_t RESERVED2[4];
    /* Set when the byte written to TXD has been sent. A polling sender waits for it and clears it
       between bytes; without the clearing, the next wait would return immediately. */
    volatile uint32_t EVENTS_TXDRDY;
    volatile uint32_t RESERVED3[121];
    volatile uint32_t INTENSET;
    volatile uint32_t INTENCLR;
    volatile uint32_t RESERVED4[125];
    /* At 0x500 in this layout and in NRF_UARTE_Type alike, so it is the same physical register.
       The value written decides which of the two interfaces owns the pins. Set up the pin
       selections before enabling. */
    volatile uint32_t ENABLE;
    volatile uint32_t RESERVED5;
    volatile uint32_t PSELRTS;
    volatile uint32_t PSELTXD;
    volatile uint32_t PSELCTS;
    volatile uint32_t PSELRXD;
    /* Reading has a side effect: it takes the byte out of the receive FIFO. A second read, or a
       debugger displaying this register, can therefore lose data. */
    volatile uint32_t RXD;
    volatile uint32_t TXD;
    volatile uint32_t RESERVED6;
    /* Holds a coded clock divider, not the baud rate as a number; use the named constants for the
       supported rates. */
    volatile uint32_t BAUDRATE;
    volatile uint32_t RESERVED7[17];
    volatile uint32_t CONFIG;
} NRF_UART_Type;

/* The GPIO port's pins, one bit per pin in the 32-bit registers and one configuration word per pin
   in PIN_CNF. The 321 leading words place OUT at 321 * 4 = 0x504. */
typedef struct {
    volatile uint32_t RESERVED0[321];
    /* Holds the whole port's output levels, so changing one pin through it takes a
       read-modify-write, which an interrupt touching another pin can undo. OUTSET and OUTCLR
       change only the bits written as 1: writing 1 << 17 to OUTSET raises pin 17 alone. */
    volatile uint32_t OUT;
    volatile uint32_t OUTSET;       /* write 1: drive the pin high */
    volatile uint32_t OUTCLR;       /* write 1: drive the pin low */
    /* Shows a pin's level only while that pin's input buffer is connected in PIN_CNF. */
    volatile uint32_t IN;
    volatile uint32_t DIR;
    volatile uint32_t DIRSET;       /* write 1: make the pin an output */
    volatile uint32_t DIRCLR;       /* write 1: make the pin an input */
    volatile uint32_t LATCH;        /* pins that met their SENSE; write 1 to clear */
    volatile uint32_t DETECTMODE;
    volatile uint32_t RESERVED2[118];
    /* Direction, input buffer, pull, drive strength and SENSE of one pin. The direction bit is the
       same one that DIR, DIRSET and DIRCLR reach, so writing a complete configuration word also
       sets the direction. */
    volatile uint32_t PIN_CNF[32];
} NRF_GPIO_Type;

/* GPIO tasks and events: eight channels, each owning one pin, and PORT. */
typedef struct {
    /* Index n in this array, in TASKS_SET, TASKS_CLR, EVENTS_IN and CONFIG means channel n, not
       pin n. The pin number is a field of CONFIG[n]. */
    volatile uint32_t TASKS_OUT[8];
    volatile uint32_t RESERVED0[4];
    volatile uint32_t TASKS_SET[8];
    volatile uint32_t RESERVED1[4];
    volatile uint32_t TASKS_CLR[8];
    volatile uint32_t RESERVED2[32];
    volatile uint32_t EVENTS_IN[8];
    volatile uint32_t RESERVED3[23];
    /* One event for the pins' SENSE mechanism as a whole, so it does not tell which pin fired; the
       port's LATCH register does. Its place follows from the arrays before it: 0x100 + 8 * 4 + 23
       * 4 = 0x17C. */
    volatile uint32_t EVENTS_PORT;
    volatile uint32_t RESERVED4[97];
    volatile uint32_t INTENSET;
    volatile uint32_t INTENCLR;
    volatile uint32_t RESERVED5[129];
    /* Binds a channel to a pin and to event or task mode. In task mode the channel drives the pin,
       and writes to the port's OUT registers no longer affect it. */
    volatile uint32_t CONFIG[8];
} NRF_GPIOTE_Type;

/* Real-time counter: 24 bits on the 32.768 kHz LFCLK. */
typedef struct {
    volatile uint32_t TASKS_START;
    volatile uint32_t TASKS_STOP;
    volatile uint32_t TASKS_CLEAR;
    /* Sets the counter to 0xFFFFF0, sixteen ticks short of wrapping, so that overflow handling can
       be tried without waiting for a full period. */
    volatile uint32_t TASKS_TRIGOVRFLW;
    volatile uint32_t RESERVED0[60];
    volatile uint32_t EVENTS_TICK;
    volatile uint32_t EVENTS_OVRFLW;
    volatile uint32_t RESERVED1[14];
    /* Set when the counter reaches the CC register of the same index. A CC value equal to the
       current count, or one tick ahead of it, may be missed; a close deadline needs a margin of at
       least two ticks. */
    volatile uint32_t EVENTS_COMPARE[4];
    volatile uint32_t RESERVED2[109];
    volatile uint32_t INTENSET;
    volatile uint32_t INTENCLR;
    volatile uint32_t RESERVED3[13];
    /* Separate from INTENSET: these bits route events to the PPI, while the interrupt bits route
       them to the CPU. Enabling one does not enable the other. */
    volatile uint32_t EVTEN;
    volatile uint32_t EVTENSET;
    volatile uint32_t EVTENCLR;
    volatile uint32_t RESERVED4[110];
    /* Only the low 24 bits count, so differences must be masked with 0xFFFFFF. From 0xFFFFFE to
       0x000003 the masked difference is 5 ticks. Without prescaling the counter wraps every 2^24 /
       32768 = 512 seconds. */
    volatile uint32_t COUNTER;
    /* The tick rate is 32768 / (PRESCALER + 1) Hz: 0 gives 32768 Hz and 31 gives 1024 Hz. It can
       be written only while the counter is stopped. */
    volatile uint32_t PRESCALER;
    volatile uint32_t RESERVED5[13];
    volatile uint32_t CC[4];
} NRF_RTC_Type;

/* Non-volatile memory controller: flash writes and erases, and the
 * instruction cache's switch. */
typedef struct {
    volatile uint32_t RESERVED0[256];
    /* Has to read 1 before the next write or erase is begun; a loop polling it is the usual
       companion of ERASEPAGE and of word writes. */
    volatile uint32_t READY;        /* 1 when no write or erase is under way */
    volatile uint32_t RESERVED1[64];
    /* Selects what stores to flash may do. Return it to read-only once the operation has finished,
       so that a stray store cannot alter the program. */
    volatile uint32_t CONFIG;       /* read-only, write-enable or erase-enable */
    volatile uint32_t ERASEPAGE;    /* write a page's address to erase it */
    /* Wipes the whole code flash together with the UICR, including the program that triggers it. */
    volatile uint32_t ERASEALL;
    volatile uint32_t ERASEPCR0;
    volatile uint32_t ERASEUICR;
    volatile uint32_t RESERVED2[10];
    /* cpu_init stores the enable bit here as its first action. It is a plain store of that single
       bit, so the register's other bits are written as 0. */
    volatile uint32_t ICACHECNF;
} NRF_NVMC_Type;
/* The EasyDMA UART; shares its instance with UART0 (ENABLE selects which). */
typedef struct {
    volatile uint32_t TASKS_STARTRX;
    /* Stopping is not immediate: bytes may still arrive until EVENTS_RXTO. The receive buffer has
       to stay valid until then. */
    volatile uint32_t TASKS_STOPRX;
    volatile uint32_t TASKS_STARTTX;
    volatile uint32_t TASKS_STOPTX;
    volatile uint32_t RESERVED0[7];
    /* Moves what is left in the receive FIFO to RAM after a stop. Trigger it after EVENTS_RXTO,
       with RXD_PTR pointing at a buffer that can take those bytes. */
    volatile uint32_t TASKS_FLUSHRX;
    volatile uint32_t RESERVED1[52];
    volatile uint32_t EVENTS_CTS;
    volatile uint32_t EVENTS_NCTS;
    volatile uint32_t EVENTS_RXDRDY;
    volatile uint32_t RESERVED2;
    /* The receive buffer is full or reception was stopped, and RXD_AMOUNT is valid. EVENTS_RXDRDY,
       by contrast, fires per byte and says nothing about the byte having reached RAM. */
    volatile uint32_t EVENTS_ENDRX;
    volatile uint32_t RESERVED3[2];
    volatile uint32_t EVENTS_TXDRDY;
    volatile uint32_t EVENTS_ENDTX;
    volatile uint32_t EVENTS_ERROR;
    volatile uint32_t RESERVED4[7];
    volatile uint32_t EVENTS_RXTO;
    volatile uint32_t RESERVED5;
    /* The DMA has taken over RXD_PTR and RXD_MAXCNT, so from here on both may be rewritten for the
       following buffer. That allows back-to-back reception without a gap. */
    volatile uint32_t EVENTS_RXSTARTED;
    volatile uint32_t EVENTS_TXSTARTED;
    volatile uint32_t RESERVED6;
    volatile uint32_t EVENTS_TXSTOPPED;
    volatile uint32_t RESERVED7[41];
    volatile uint32_t SHORTS;
    volatile uint32_t RESERVED8[63];
    volatile uint32_t INTEN;
    volatile uint32_t INTENSET;
    volatile uint32_t INTENCLR;
    volatile uint32_t RESERVED9[93];
    volatile uint32_t ERRORSRC;
    volatile uint32_t RESERVED10[31];
    /* ENABLE, the PSEL registers, BAUDRATE and CONFIG have the same offsets as in NRF_UART_Type.
       RXD and TXD of the legacy layout (0x518 and 0x51C) fall into RESERVED12 here, as data moves
       through the pointers instead. */
    volatile uint32_t ENABLE;
    volatile uint32_t RESERVED11;
    volatile uint32_t PSEL_RTS;
    volatile uint32_t PSEL_TXD;
    volatile uint32_t PSEL_CTS;
    volatile uint32_t PSEL_RXD;
    volatile uint32_t RESERVED12[3];
    volatile uint32_t BAUDRATE;
    volatile uint32_t RESERVED13[3];
    volatile uint32_t RXD_PTR;      /* RAM only: EasyDMA cannot read flash */
    /* Being 8 bits wide, it limits one transfer to 255 bytes; longer data has to be split into
       several transfers. */
    volatile uint32_t RXD_MAXCNT;   /* 8 bits */
    volatile uint32_t RXD_AMOUNT;
    volatile uint32_t RESERVED14;
    /* As with reception, the buffer must be in RAM, so a constant string in flash has to be copied
       first. It must stay unchanged until EVENTS_ENDTX. */
    volatile uint32_t TXD_PTR;
    volatile uint32_t TXD_MAXCNT;
    volatile uint32_t TXD_AMOUNT;
    volatile uint32_t RESERVED15[7];
    volatile uint32_t CONFIG;
} NRF_UARTE_Type;

/* 32-bit timer/counter at 16 MHz / 2^PRESCALER. */
typedef struct {
    volatile uint32_t TASKS_START;
    volatile uint32_t TASKS_STOP;
    volatile uint32_t TASKS_COUNT;
    volatile uint32_t TASKS_CLEAR;
    volatile uint32_t TASKS_SHUTDOWN;
    volatile uint32_t RESERVED0[11];
    /* The running count has no register of its own. Triggering TASKS_CAPTURE[n] copies it into
       CC[n], which is then read; a channel used this way loses the compare value it held. */
    volatile uint32_t TASKS_CAPTURE[6];
    volatile uint32_t RESERVED1[58];
    /* Indexes 4 and 5 of the capture, compare and CC arrays exist in hardware only on TIMER3 and
       TIMER4. TIMER0 to TIMER2 have four channels, 0 to 3. */
    volatile uint32_t EVENTS_COMPARE[6];
    volatile uint32_t RESERVED2[42];
    volatile uint32_t SHORTS;
    volatile uint32_t RESERVED3[64];
    volatile uint32_t INTENSET;
    volatile uint32_t INTENCLR;
    volatile uint32_t RESERVED4[126];
    volatile uint32_t MODE;
    /* The width after reset is 16 bits, so the 32-bit mode has to be selected explicitly. Change
       it only while the timer is stopped. */
    volatile uint32_t BITMODE;
    volatile uint32_t RESERVED5;
    /* An exponent, not a divider: 4 gives 16 MHz / 2^4 = 1 MHz, or one count per microsecond, and
       a 32-bit count then wraps after about 4295 seconds. */
    volatile uint32_t PRESCALER;
    volatile uint32_t RESERVED6[11];
    volatile uint32_t CC[6];
} NRF_TIMER_Type;

/* Programmable peripheral interconnect: an event register's address (EEP)
 * wired to up to two task registers' (TEP, FORK.TEP) with no CPU. */
typedef struct {
    /* Tasks that enable or disable a whole channel group at once. As they are tasks, another PPI
       channel can trigger them, which lets one event switch other connections on or off without
       the CPU. */
    struct {
        volatile uint32_t EN;
        volatile uint32_t DIS;
    } TASKS_CHG[6];
    volatile uint32_t RESERVED0[308];
    volatile uint32_t CHEN;
    /* Bit n enables channel n. Write both ends of the connection first, since an enabled channel
       acts on its event at once. */
    volatile uint32_t CHENSET;
    volatile uint32_t CHENCLR;
    volatile uint32_t RESERVED1;
    struct {
        /* EEP and TEP take the full address of a register, for example that of EVENTS_COMPARE[0]
           in a timer, not an offset or an index. */
        volatile uint32_t EEP;
        volatile uint32_t TEP;
    } CH[20];
    volatile uint32_t RESERVED2[148];
    /* Bit mask of the channels that belong to each group. It lies at 0x800, after the twenty
       channel pairs ending at 0x510 + 20 * 8 = 0x5B0 and 148 reserved words. */
    volatile uint32_t CHG[6];
    volatile uint32_t RESERVED3[62];
    /* There are 32 entries against 20 in CH because channels 20 to 31 are wired in hardware: their
       end points are fixed, but a second task can still be attached here. */
    struct {
        volatile uint32_t TEP;
    } FORK[32];
} NRF_PPI_Type;

/* Watchdog: counts CRV cycles of the 32.768 kHz clock down, then resets the
 * chip unless every enabled RR[n] was written the reload value. */
typedef struct {
    /* There is no stop task: a started watchdog runs until the next reset, and CRV, RREN and
       CONFIG are locked from then on. Configure all three first. */
    volatile uint32_t TASKS_START;
    volatile uint32_t RESERVED0[63];
    /* Comes only two cycles of the 32.768 kHz clock before the reset, about 61 microseconds. A
       handler has time to store a few words in RAM, not to print. */
    volatile uint32_t EVENTS_TIMEOUT;
    volatile uint32_t RESERVED1[128];
    volatile uint32_t INTENSET;
    volatile uint32_t INTENCLR;
    volatile uint32_t RESERVED2[61];
    volatile uint32_t RUNSTATUS;
    volatile uint32_t REQSTATUS;
    volatile uint32_t RESERVED3[63];
    /* The timeout is (CRV + 1) / 32768 seconds, so 32767 gives one second and 327679 gives ten. */
    volatile uint32_t CRV;
    volatile uint32_t RREN;
    volatile uint32_t CONFIG;
    volatile uint32_t RESERVED4[60];
    /* With several registers enabled in RREN, one part of the program that stops writing its own
       register is enough to cause the reset, even while the others keep reloading theirs. */
    volatile uint32_t RR[8];
} NRF_WDT_Type;

/* The hardware random number generator. Once started it delivers one byte after another in VALUE
   and announces each with EVENTS_VALRDY; clear the event before waiting for the next byte,
   otherwise the same byte could be read twice. */
typedef struct {
    volatile uint32_t TASKS_START;
    volatile uint32_t TASKS_STOP;
    volatile uint32_t RESERVED0[62];
    volatile uint32_t EVENTS_VALRDY;
    volatile uint32_t RESERVED1[63];
    /* Can link EVENTS_VALRDY to the stop task, so that the generator switches itself off after one
       byte. */
    volatile uint32_t SHORTS;
    volatile uint32_t RESERVED2[64];
    volatile uint32_t INTENSET;
    volatile uint32_t INTENCLR;
    volatile uint32_t RESERVED3[126];
    /* Turns on bias correction, which evens out zeros and ones at the price of slower and less
       regular delivery. */
    volatile uint32_t CONFIG;
    volatile uint32_t VALUE;
} NRF_RNG_Type;

/* Die temperature sensor. */
typedef struct {
    volatile uint32_t TASKS_START;
    volatile uint32_t TASKS_STOP;
    volatile uint32_t RESERVED0[62];
    volatile uint32_t EVENTS_DATARDY;
    volatile uint32_t RESERVED1[128];
    volatile uint32_t INTENSET;
    volatile uint32_t INTENCLR;
    volatile uint32_t RESERVED2[127];
    /* Declared int32_t, unlike its neighbours, so that temperatures below zero come out right: 100
       reads as 25 degC and -6 as -1.5 degC. Dividing by 4 in integers drops the fraction. */
    volatile int32_t TEMP;          /* signed, in 0.25 degC steps */
} NRF_TEMP_Type;

/* The analog-to-digital converter: channels of a positive (and, in
 * differential mode, a negative) input, converted into 16-bit results in
 * RAM. */
typedef struct {
    /* Starting only latches the result buffer and makes the converter ready; TASKS_SAMPLE then
       takes the samples. Wait for EVENTS_STARTED between the two. */
    volatile uint32_t TASKS_START;
    volatile uint32_t TASKS_SAMPLE;
    volatile uint32_t TASKS_STOP;
    volatile uint32_t TASKS_CALIBRATEOFFSET;
    volatile uint32_t RESERVED0[60];
    volatile uint32_t EVENTS_STARTED;
    /* Set when the result buffer is full. EVENTS_DONE marks a single conversion, of which several
       go into one result when oversampling is on. */
    volatile uint32_t EVENTS_END;
    volatile uint32_t EVENTS_DONE;
    volatile uint32_t EVENTS_RESULTDONE;
    volatile uint32_t EVENTS_CALIBRATEDONE;
    volatile uint32_t EVENTS_STOPPED;
    struct {
        /* Channel n's pair raises an event when a result crosses the limits in CH[n].LIMIT. The
           eight pairs fill 0x118 to 0x157. */
        volatile uint32_t LIMITH;
        volatile uint32_t LIMITL;
    } EVENTS_CH[8];
    volatile uint32_t RESERVED1[106];
    volatile uint32_t INTEN;
    volatile uint32_t INTENSET;
    volatile uint32_t INTENCLR;
    volatile uint32_t RESERVED2[61];
    volatile uint32_t STATUS;
    volatile uint32_t RESERVED3[63];
    volatile uint32_t ENABLE;
    volatile uint32_t RESERVED4[3];
    struct {
        /* Selecting a positive input is what activates a channel. Channels left connected here are
           all converted on each sample task and add their results to the buffer. */
        volatile uint32_t PSELP;
        volatile uint32_t PSELN;
        volatile uint32_t CONFIG;
        volatile uint32_t LIMIT;
    } CH[8];
    volatile uint32_t RESERVED5[24];
    volatile uint32_t RESOLUTION;
    volatile uint32_t OVERSAMPLE;
    volatile uint32_t SAMPLERATE;
    volatile uint32_t RESERVED6[12];
    volatile uint32_t RESULT_PTR;
    /* Counts 16-bit results, not bytes: a buffer for 4 samples of 2 channels needs the value 8 and
       takes 16 bytes. */
    volatile uint32_t RESULT_MAXCNT;
    volatile uint32_t RESULT_AMOUNT;
} NRF_SAADC_Type;

/* Pulse width modulation: four channels played from sequences of 16-bit
 * compare values in RAM (bit 15: the polarity). */
typedef struct {
    volatile uint32_t RESERVED0;
    volatile uint32_t TASKS_STOP;
    /* Loads the first values of sequence 0 or 1 and starts playing, so the sequence's PTR and CNT
       and the pin selections must already be set. */
    volatile uint32_t TASKS_SEQSTART[2];
    volatile uint32_t TASKS_NEXTSTEP;
    volatile uint32_t RESERVED1[60];
    /* The generator finishes the current period after a stop task. Wait for this event before
       disabling it or reusing the sequence buffer. */
    volatile uint32_t EVENTS_STOPPED;
    volatile uint32_t EVENTS_SEQSTARTED[2];
    volatile uint32_t EVENTS_SEQEND[2];
    volatile uint32_t EVENTS_PWMPERIODEND;
    volatile uint32_t EVENTS_LOOPSDONE;
    volatile uint32_t RESERVED2[56];
    volatile uint32_t SHORTS;
    volatile uint32_t RESERVED3[63];
    volatile uint32_t INTEN;
    volatile uint32_t INTENSET;
    volatile uint32_t INTENCLR;
    volatile uint32_t RESERVED4[125];
    volatile uint32_t ENABLE;
    volatile uint32_t MODE;
    /* The period in timer clocks. With PRESCALER 4 the clock is 16 MHz / 2^4 = 1 MHz, and a top
       value of 1000 in up-counting mode gives 1 kHz. */
    volatile uint32_t COUNTERTOP;
    volatile uint32_t PRESCALER;
    volatile uint32_t DECODER;
    volatile uint32_t LOOP;
    volatile uint32_t RESERVED5[2];
    struct {
        /* The four trailing reserved words make each entry 32 bytes long, which puts SEQ[1] at
           0x540 and PSEL_OUT at 0x560. CNT counts 16-bit values, not bytes. */
        volatile uint32_t PTR;
        volatile uint32_t CNT;
        volatile uint32_t REFRESH;
        volatile uint32_t ENDDELAY;
        volatile uint32_t RESERVED[4];
    } SEQ[2];
    volatile uint32_t PSEL_OUT[4];
} NRF_PWM_Type;

/* TWIM0/1, the I2C controller with EasyDMA (storage-buses-facts.md, 3.1). */
typedef struct {
    volatile uint32_t TASKS_STARTRX;
    volatile uint32_t RESERVED0[1];
    volatile uint32_t TASKS_STARTTX;
    volatile uint32_t RESERVED1[2];
    /* Needed after an error too: EVENTS_ERROR does not end the transfer by itself. Trigger the
       stop and wait for EVENTS_STOPPED before starting again. */
    volatile uint32_t TASKS_STOP;
    volatile uint32_t RESERVED2[1];
    volatile uint32_t TASKS_SUSPEND;
    volatile uint32_t TASKS_RESUME;
    volatile uint32_t RESERVED3[56];
    volatile uint32_t EVENTS_STOPPED;
    volatile uint32_t RESERVED4[7];
    /* Covers a missing acknowledge as well as an overrun; ERRORSRC tells which, and its bits are
       cleared by writing 1 to them. */
    volatile uint32_t EVENTS_ERROR;
    volatile uint32_t RESERVED5[8];
    volatile uint32_t EVENTS_SUSPENDED;
    volatile uint32_t EVENTS_RXSTARTED;
    volatile uint32_t EVENTS_TXSTARTED;
    volatile uint32_t RESERVED6[2];
    /* Marks the start of the last byte, not its end. Linked to the stop task through SHORTS, it
       ends the transfer at the right byte without an interrupt having to be quick enough. */
    volatile uint32_t EVENTS_LASTRX;
    volatile uint32_t EVENTS_LASTTX;
    volatile uint32_t RESERVED7[39];
    volatile uint32_t SHORTS;
    volatile uint32_t RESERVED8[64];
    volatile uint32_t INTENSET;
    volatile uint32_t INTENCLR;
    volatile uint32_t RESERVED9[110];
    volatile uint32_t ERRORSRC;
    volatile uint32_t RESERVED10[14];
    /* TWIM0 and SPIM0 share one base address, as do TWIM1 and SPIM1. Only one of the pair can be
       enabled at a time, and it has to be disabled before the other is configured. */
    volatile uint32_t ENABLE;
    volatile uint32_t RESERVED11[1];
    volatile uint32_t PSEL_SCL;
    volatile uint32_t PSEL_SDA;
    volatile uint32_t RESERVED12[5];
    volatile uint32_t FREQUENCY;
    volatile uint32_t RESERVED13[3];
    volatile uint32_t RXD_PTR;
    volatile uint32_t RXD_MAXCNT;
    volatile uint32_t RXD_AMOUNT;
    volatile uint32_t RXD_LIST;
    volatile uint32_t TXD_PTR;
    volatile uint32_t TXD_MAXCNT;
    volatile uint32_t TXD_AMOUNT;
    volatile uint32_t TXD_LIST;
    volatile uint32_t RESERVED14[13];
    /* The 7-bit device address without the read/write bit, which the controller adds itself. A
       device listed with write address 0xA0 is 0x50 here. */
    volatile uint32_t ADDRESS;
} NRF_TWIM_Type;

/* SPIM0-2, the SPI controller with EasyDMA (storage-buses-facts.md, 3.2). */
typedef struct {
    volatile uint32_t RESERVED0[4];
    volatile uint32_t TASKS_START;
    volatile uint32_t TASKS_STOP;
    volatile uint32_t RESERVED1[1];
    volatile uint32_t TASKS_SUSPEND;
    volatile uint32_t TASKS_RESUME;
    volatile uint32_t RESERVED2[56];
    volatile uint32_t EVENTS_STOPPED;
    volatile uint32_t RESERVED3[2];
    volatile uint32_t EVENTS_ENDRX;
    volatile uint32_t RESERVED4[1];
    /* Set when both directions have finished, so this is the event to wait for before touching
       either buffer; EVENTS_ENDRX and EVENTS_ENDTX each cover only one. */
    volatile uint32_t EVENTS_END;
    volatile uint32_t RESERVED5[1];
    volatile uint32_t EVENTS_ENDTX;
    volatile uint32_t RESERVED6[10];
    volatile uint32_t EVENTS_STARTED;
    volatile uint32_t RESERVED7[44];
    volatile uint32_t SHORTS;
    volatile uint32_t RESERVED8[64];
    volatile uint32_t INTENSET;
    volatile uint32_t INTENCLR;
    volatile uint32_t RESERVED9[125];
    volatile uint32_t ENABLE;
    volatile uint32_t RESERVED10[1];
    /* The layout has pins for clock and data but none for chip select; the driver has to operate
       that one as an ordinary GPIO around the transfer. */
    volatile uint32_t PSEL_SCK;
    volatile uint32_t PSEL_MOSI;
    volatile uint32_t PSEL_MISO;
    volatile uint32_t RESERVED11[4];
    volatile uint32_t FREQUENCY;
    volatile uint32_t RESERVED12[3];
    volatile uint32_t RXD_PTR;
    volatile uint32_t RXD_MAXCNT;
    volatile uint32_t RXD_AMOUNT;
    volatile uint32_t RXD_LIST;
    volatile uint32_t TXD_PTR;
    volatile uint32_t TXD_MAXCNT;
    volatile uint32_t TXD_AMOUNT;
    volatile uint32_t TXD_LIST;
    volatile uint32_t CONFIG;
    volatile uint32_t RESERVED13[26];
    /* The byte sent once the transmit buffer is used up while reception continues. With TXD_MAXCNT
       1 and RXD_MAXCNT 5, one byte is sent from RAM and then this one four times. */
    volatile uint32_t ORC;
} NRF_SPIM_Type;

/* The 2.4 GHz radio (research/radio-facts.md, 1-2). */
typedef struct {
    /* Ramps the transmitter up; the packet goes out only after EVENTS_READY and TASKS_START, which
       SHORTS can link. Going from sending to receiving leads through TASKS_DISABLE first. */
    volatile uint32_t TASKS_TXEN;
    volatile uint32_t TASKS_RXEN;
    volatile uint32_t TASKS_START;
    volatile uint32_t TASKS_STOP;
    volatile uint32_t TASKS_DISABLE;
    volatile uint32_t TASKS_RSSISTART;
    volatile uint32_t TASKS_RSSISTOP;
    volatile uint32_t TASKS_BCSTART;
    volatile uint32_t TASKS_BCSTOP;
    volatile uint32_t RESERVED0[55];
    volatile uint32_t EVENTS_READY;
    /* Set once the address has been sent or received, which makes it a usable reference point for
       time-stamping a packet. */
    volatile uint32_t EVENTS_ADDRESS;
    volatile uint32_t EVENTS_PAYLOAD;
    volatile uint32_t EVENTS_END;
    /* The radio has finished ramping down. Only from this state can it be ramped up again for
       either direction. */
    volatile uint32_t EVENTS_DISABLED;
    volatile uint32_t EVENTS_DEVMATCH;
    volatile uint32_t EVENTS_DEVMISS;
    volatile uint32_t EVENTS_RSSIEND;
    volatile uint32_t RESERVED1[2];
    volatile uint32_t EVENTS_BCMATCH;
    volatile uint32_t RESERVED2;
    volatile uint32_t EVENTS_CRCOK;
    volatile uint32_t EVENTS_CRCERROR;
    volatile uint32_t RESERVED3[50];
    /* Links events to tasks inside the radio, so that steps such as ready to start or end to
       disable happen without interrupt latency. */
    volatile uint32_t SHORTS;
    volatile uint32_t RESERVED4[64];
    volatile uint32_t INTENSET;
    volatile uint32_t INTENCLR;
    volatile uint32_t RESERVED5[61];
    volatile uint32_t CRCSTATUS;    /* 1: the last packet's CRC was good */
    volatile uint32_t RESERVED6;
    volatile uint32_t RXMATCH;
    volatile uint32_t RXCRC;
    volatile uint32_t DAI;
    volatile uint32_t RESERVED7[60];
    /* Latched when TASKS_START is triggered. The buffer must hold the longest packet that PCNF1
       permits, as reception writes straight into RAM. */
    volatile uint32_t PACKETPTR;    /* RAM only: EasyDMA */
    /* A value of 80 therefore tunes to 2480 MHz. */
    volatile uint32_t FREQUENCY;    /* MHz above 2400 */
    volatile uint32_t TXPOWER;
    volatile uint32_t MODE;
    volatile uint32_t PCNF0;
    volatile uint32_t PCNF1;
    /* BASE0 with the first byte of PREFIX0 forms logical address 0; logical addresses 1 to 7 share
       BASE1 and differ only in their prefix byte. */
    volatile uint32_t BASE0;
    volatile uint32_t BASE1;
    volatile uint32_t PREFIX0;
    volatile uint32_t PREFIX1;
    /* A logical address number from 0 to 7, whereas RXADDRESSES is a bit mask: address 3 is
       written as 3 here and as 1 << 3 there. */
    volatile uint32_t TXADDRESS;
    volatile uint32_t RXADDRESSES;
    volatile uint32_t CRCCNF;
    volatile uint32_t CRCPOLY;
    volatile uint32_t CRCINIT;
    volatile uint32_t RESERVED8;
    volatile uint32_t TIFS;         /* us */
    /* The magnitude without its sign: a reading of 60 means -60 dBm, so a larger number is a
       weaker signal. */
    volatile uint32_t RSSISAMPLE;   /* -dBm */
    volatile uint32_t RESERVED9;
    volatile uint32_t STATE;
    volatile uint32_t DATAWHITEIV;
    volatile uint32_t RESERVED10[2];
    volatile uint32_t BCC;
    volatile uint32_t RESERVED11[39];
    volatile uint32_t DAB[8];
    volatile uint32_t DAP[8];
    volatile uint32_t DACNF;
    volatile uint32_t RESERVED12[3];
    volatile uint32_t MODECNF0;
    /* 618 words bridge 0x654 to 0xFFC, making this struct exactly 0x1000 bytes long, the spacing
       of the peripherals' base addresses. */
    volatile uint32_t RESERVED13[618];
    /* Switching this off and on again resets the radio's registers, so the whole configuration has
       to be written afresh afterwards. */
    volatile uint32_t POWER;
} NRF_RADIO_Type;

/* Factory information: only the device address. */
typedef struct {
    volatile uint32_t RESERVED0[40];
    volatile uint32_t DEVICEADDRTYPE;   /* 0 public, 1 random */
    /* The address has 48 bits: entry 0 holds the lower 32 and the low half of entry 1 the upper
       16. The upper half of entry 1 has to be masked off. */
    volatile uint32_t DEVICEADDR[2];
} NRF_FICR_Type;

/* Lies outside the peripheral range. Blocks from 0x40000000 on are spaced by 0x1000, and that
   position gives the interrupt line: WDT at 0x40010000 is position 16, matching WDT_IRQn, and
   SPIM2 at 0x40023000 is position 35. */
#define NRF_FICR_BASE       0x10000000UL
#define NRF_CLOCK_BASE      0x40000000UL
#define NRF_POWER_BASE      0x40000000UL
#define NRF_RADIO_BASE      0x40001000UL
#define NRF_UART0_BASE      0x40002000UL
#define NRF_UARTE0_BASE     0x40002000UL
#define NRF_TWIM0_BASE      0x40003000UL
#define NRF_SPIM0_BASE      0x40003000UL
#define NRF_TWIM1_BASE      0x40004000UL
#define NRF_SPIM1_BASE      0x40004000UL
#define NRF_GPIOTE_BASE     0x40006000UL
#define NRF_SAADC_BASE      0x40007000UL
#define NRF_TIMER0_BASE     0x40008000UL
#define NRF_TIMER1_BASE     0x40009000UL
#define NRF_TIMER2_BASE     0x4000A000UL
#define NRF_TEMP_BASE       0x4000C000UL
#define NRF_RNG_BASE        0x4000D000UL
#define NRF_WDT_BASE        0x40010000UL
#define NRF_RTC1_BASE       0x40011000UL
#define NRF_PWM0_BASE       0x4001C000UL
#define NRF_NVMC_BASE       0x4001E000UL
#define NRF_PPI_BASE        0x4001F000UL
#define NRF_PWM1_BASE       0x40021000UL
#define NRF_PWM2_BASE       0x40022000UL
#define NRF_SPIM2_BASE      0x40023000UL
#define NRF_P0_BASE         0x50000000UL

/* The casts make a fixed address usable as a struct pointer. The macros carry no volatile of their
   own; it is on the struct members, so each access through them reaches the hardware. */
#define NRF_FICR            ((NRF_FICR_Type *)NRF_FICR_BASE)
#define NRF_CLOCK           ((NRF_CLOCK_Type *)NRF_CLOCK_BASE)
#define NRF_POWER           ((NRF_POWER_Type *)NRF_POWER_BASE)
#define NRF_RADIO           ((NRF_RADIO_Type *)NRF_RADIO_BASE)
#define NRF_UART0           ((NRF_UART_Type *)NRF_UART0_BASE)
#define NRF_UARTE0          ((NRF_UARTE_Type *)NRF_UARTE0_BASE)
#define NRF_TWIM0           ((NRF_TWIM_Type *)NRF_TWIM0_BASE)
#define NRF_TWIM1           ((NRF_TWIM_Type *)NRF_TWIM1_BASE)
#define NRF_SPIM0           ((NRF_SPIM_Type *)NRF_SPIM0_BASE)
#define NRF_SPIM1           ((NRF_SPIM_Type *)NRF_SPIM1_BASE)
#define NRF_SPIM2           ((NRF_SPIM_Type *)NRF_SPIM2_BASE)
#define NRF_GPIOTE          ((NRF_GPIOTE_Type *)NRF_GPIOTE_BASE)
#define NRF_SAADC           ((NRF_SAADC_Type *)NRF_SAADC_BASE)
#define NRF_TIMER0          ((NRF_TIMER_Type *)NRF_TIMER0_BASE)
#define NRF_TIMER1          ((NRF_TIMER_Type *)NRF_TIMER1_BASE)
#define NRF_TIMER2          ((NRF_TIMER_Type *)NRF_TIMER2_BASE)
#define NRF_TEMP            ((NRF_TEMP_Type *)NRF_TEMP_BASE)
#define NRF_RNG             ((NRF_RNG_Type *)NRF_RNG_BASE)
#define NRF_WDT             ((NRF_WDT_Type *)NRF_WDT_BASE)
#define NRF_RTC1            ((NRF_RTC_Type *)NRF_RTC1_BASE)
#define NRF_NVMC            ((NRF_NVMC_Type *)NRF_NVMC_BASE)
#define NRF_PPI             ((NRF_PPI_Type *)NRF_PPI_BASE)
#define NRF_PWM0            ((NRF_PWM_Type *)NRF_PWM0_BASE)
#define NRF_PWM1            ((NRF_PWM_Type *)NRF_PWM1_BASE)
#define NRF_PWM2            ((NRF_PWM_Type *)NRF_PWM2_BASE)
#define NRF_P0              ((NRF_GPIO_Type *)NRF_P0_BASE)

#ifdef __cplusplus
}

/* The offsets are checked at compile time because one wrong reserved length would silently move
   the registers after it and turn a write into a write to another register. The checks sit in the
   C++ branch, so a C file including this header does not evaluate them. */
static_assert(offsetof(NRF_RADIO_Type, TASKS_BCSTOP) == 0x020);
static_assert(offsetof(NRF_RADIO_Type, EVENTS_READY) == 0x100);
static_assert(offsetof(NRF_RADIO_Type, EVENTS_RSSIEND) == 0x11C);
static_assert(offsetof(NRF_RADIO_Type, EVENTS_BCMATCH) == 0x128);
static_assert(offsetof(NRF_RADIO_Type, EVENTS_CRCERROR) == 0x134);
static_assert(offsetof(NRF_RADIO_Type, SHORTS) == 0x200);
static_assert(offsetof(NRF_RADIO_Type, INTENSET) == 0x304);
static_assert(offsetof(NRF_RADIO_Type, CRCSTATUS) == 0x400);
static_assert(offsetof(NRF_RADIO_Type, DAI) == 0x410);
static_assert(offsetof(NRF_RADIO_Type, PACKETPTR) == 0x504);
static_assert(offsetof(NRF_RADIO_Type, CRCINIT) == 0x53C);
static_assert(offsetof(NRF_RADIO_Type, TIFS) == 0x544);
static_assert(offsetof(NRF_RADIO_Type, STATE) == 0x550);
static_assert(offsetof(NRF_RADIO_Type, DATAWHITEIV) == 0x554);
static_assert(offsetof(NRF_RADIO_Type, BCC) == 0x560);
static_assert(offsetof(NRF_RADIO_Type, DAB) == 0x600);
static_assert(offsetof(NRF_RADIO_Type, DACNF) == 0x640);
static_assert(offsetof(NRF_RADIO_Type, MODECNF0) == 0x650);
/* Checks the radio's last register, and with it the sum of the gaps before it: a missing word
   earlier in the struct would give 0xFF8. */
static_assert(offsetof(NRF_RADIO_Type, POWER) == 0xFFC);
static_assert(offsetof(NRF_FICR_Type, DEVICEADDR) == 0x0A4);
static_assert(offsetof(NRF_CLOCK_Type, TASKS_LFCLKSTART) == 0x008);
static_assert(offsetof(NRF_CLOCK_Type, EVENTS_HFCLKSTARTED) == 0x100);
static_assert(offsetof(NRF_CLOCK_Type, EVENTS_LFCLKSTARTED) == 0x104);
static_assert(offsetof(NRF_CLOCK_Type, EVENTS_DONE) == 0x10C);
static_assert(offsetof(NRF_CLOCK_Type, EVENTS_CTTO) == 0x110);
static_assert(offsetof(NRF_CLOCK_Type, INTENSET) == 0x304);
static_assert(offsetof(NRF_CLOCK_Type, INTENCLR) == 0x308);
static_assert(offsetof(NRF_CLOCK_Type, LFCLKSRC) == 0x518);
static_assert(offsetof(NRF_POWER_Type, RESETREAS) == 0x400);
static_assert(offsetof(NRF_POWER_Type, SYSTEMOFF) == 0x500);
static_assert(offsetof(NRF_UARTE_Type, TASKS_STOPTX) == 0x00C);
static_assert(offsetof(NRF_UARTE_Type, TASKS_FLUSHRX) == 0x02C);
static_assert(offsetof(NRF_UARTE_Type, EVENTS_CTS) == 0x100);
static_assert(offsetof(NRF_UARTE_Type, EVENTS_RXDRDY) == 0x108);
static_assert(offsetof(NRF_UARTE_Type, EVENTS_ENDRX) == 0x110);
static_assert(offsetof(NRF_UARTE_Type, EVENTS_TXDRDY) == 0x11C);
static_assert(offsetof(NRF_UARTE_Type, EVENTS_ENDTX) == 0x120);
static_assert(offsetof(NRF_UARTE_Type, EVENTS_ERROR) == 0x124);
static_assert(offsetof(NRF_UARTE_Type, EVENTS_RXTO) == 0x144);
static_assert(offsetof(NRF_UARTE_Type, EVENTS_RXSTARTED) == 0x14C);
static_assert(offsetof(NRF_UARTE_Type, EVENTS_TXSTARTED) == 0x150);
static_assert(offsetof(NRF_UARTE_Type, EVENTS_TXSTOPPED) == 0x158);
static_assert(offsetof(NRF_UARTE_Type, SHORTS) == 0x200);
static_assert(offsetof(NRF_UARTE_Type, INTENSET) == 0x304);
static_assert(offsetof(NRF_UARTE_Type, ERRORSRC) == 0x480);
static_assert(offsetof(NRF_UARTE_Type, ENABLE) == 0x500);
static_assert(offsetof(NRF_UARTE_Type, PSEL_RTS) == 0x508);
static_assert(offsetof(NRF_UARTE_Type, PSEL_RXD) == 0x514);
static_assert(offsetof(NRF_UARTE_Type, BAUDRATE) == 0x524);
static_assert(offsetof(NRF_UARTE_Type, RXD_PTR) == 0x534);
static_assert(offsetof(NRF_UARTE_Type, RXD_AMOUNT) == 0x53C);
static_assert(offsetof(NRF_UARTE_Type, TXD_PTR) == 0x544);
static_assert(offsetof(NRF_UARTE_Type, TXD_AMOUNT) == 0x54C);
static_assert(offsetof(NRF_UARTE_Type, CONFIG) == 0x56C);
static_assert(offsetof(NRF_TWIM_Type, TASKS_RESUME) == 0x020);
static_assert(offsetof(NRF_TWIM_Type, EVENTS_STOPPED) == 0x104);
static_assert(offsetof(NRF_TWIM_Type, EVENTS_ERROR) == 0x124);
static_assert(offsetof(NRF_TWIM_Type, EVENTS_SUSPENDED) == 0x148);
static_assert(offsetof(NRF_TWIM_Type, EVENTS_LASTTX) == 0x160);
static_assert(offsetof(NRF_TWIM_Type, SHORTS) == 0x200);
static_assert(offsetof(NRF_TWIM_Type, INTENSET) == 0x304);
static_assert(offsetof(NRF_TWIM_Type, ERRORSRC) == 0x4C4);
static_assert(offsetof(NRF_TWIM_Type, PSEL_SCL) == 0x508);
static_assert(offsetof(NRF_TWIM_Type, FREQUENCY) == 0x524);
static_assert(offsetof(NRF_TWIM_Type, RXD_PTR) == 0x534);
static_assert(offsetof(NRF_TWIM_Type, TXD_LIST) == 0x550);
static_assert(offsetof(NRF_TWIM_Type, ADDRESS) == 0x588);
static_assert(offsetof(NRF_SPIM_Type, TASKS_START) == 0x010);
static_assert(offsetof(NRF_SPIM_Type, EVENTS_STOPPED) == 0x104);
static_assert(offsetof(NRF_SPIM_Type, EVENTS_END) == 0x118);
static_assert(offsetof(NRF_SPIM_Type, EVENTS_STARTED) == 0x14C);
static_assert(offsetof(NRF_SPIM_Type, INTENSET) == 0x304);
static_assert(offsetof(NRF_SPIM_Type, ENABLE) == 0x500);
static_assert(offsetof(NRF_SPIM_Type, PSEL_MISO) == 0x510);
static_assert(offsetof(NRF_SPIM_Type, FREQUENCY) == 0x524);
static_assert(offsetof(NRF_SPIM_Type, CONFIG) == 0x554);
static_assert(offsetof(NRF_SPIM_Type, ORC) == 0x5C0);
static_assert(offsetof(NRF_TIMER_Type, TASKS_CAPTURE) == 0x040);
static_assert(offsetof(NRF_TIMER_Type, EVENTS_COMPARE) == 0x140);
static_assert(offsetof(NRF_TIMER_Type, SHORTS) == 0x200);
static_assert(offsetof(NRF_TIMER_Type, INTENSET) == 0x304);
static_assert(offsetof(NRF_TIMER_Type, MODE) == 0x504);
static_assert(offsetof(NRF_TIMER_Type, BITMODE) == 0x508);
static_assert(offsetof(NRF_TIMER_Type, PRESCALER) == 0x510);
static_assert(offsetof(NRF_TIMER_Type, CC) == 0x540);
/* Group 5 starts at 5 * 8 = 0x28 and DIS is its second word, hence 0x02C. Checking the last
   element also confirms the array's element size. */
static_assert(offsetof(NRF_PPI_Type, TASKS_CHG[5].DIS) == 0x02C);
static_assert(offsetof(NRF_PPI_Type, CHEN) == 0x500);
static_assert(offsetof(NRF_PPI_Type, CHENCLR) == 0x508);
static_assert(offsetof(NRF_PPI_Type, CH[0].EEP) == 0x510);
/* Worked out as 0x510 + 19 * 8 + 4 = 0x5AC. Together with the check on CH[0].EEP this fixes both
   the start and the spacing of the channels. */
static_assert(offsetof(NRF_PPI_Type, CH[19].TEP) == 0x5AC);
static_assert(offsetof(NRF_PPI_Type, CHG) == 0x800);
static_assert(offsetof(NRF_PPI_Type, FORK[0].TEP) == 0x910);
static_assert(offsetof(NRF_PPI_Type, FORK[31].TEP) == 0x98C);
static_assert(offsetof(NRF_WDT_Type, EVENTS_TIMEOUT) == 0x100);
static_assert(offsetof(NRF_WDT_Type, INTENSET) == 0x304);
static_assert(offsetof(NRF_WDT_Type, RUNSTATUS) == 0x400);
static_assert(offsetof(NRF_WDT_Type, REQSTATUS) == 0x404);
static_assert(offsetof(NRF_WDT_Type, CRV) == 0x504);
static_assert(offsetof(NRF_WDT_Type, RREN) == 0x508);
static_assert(offsetof(NRF_WDT_Type, CONFIG) == 0x50C);
static_assert(offsetof(NRF_WDT_Type, RR) == 0x600);
static_assert(offsetof(NRF_RNG_Type, EVENTS_VALRDY) == 0x100);
static_assert(offsetof(NRF_RNG_Type, SHORTS) == 0x200);
static_assert(offsetof(NRF_RNG_Type, INTENSET) == 0x304);
static_assert(offsetof(NRF_RNG_Type, CONFIG) == 0x504);
static_assert(offsetof(NRF_RNG_Type, VALUE) == 0x508);
static_assert(offsetof(NRF_TEMP_Type, EVENTS_DATARDY) == 0x100);
static_assert(offsetof(NRF_TEMP_Type, INTENSET) == 0x304);
static_assert(offsetof(NRF_TEMP_Type, TEMP) == 0x508);
static_assert(offsetof(NRF_SAADC_Type, TASKS_CALIBRATEOFFSET) == 0x00C);
static_assert(offsetof(NRF_SAADC_Type, EVENTS_STOPPED) == 0x114);
static_assert(offsetof(NRF_SAADC_Type, EVENTS_CH[7].LIMITL) == 0x154);
static_assert(offsetof(NRF_SAADC_Type, INTENSET) == 0x304);
static_assert(offsetof(NRF_SAADC_Type, STATUS) == 0x400);
static_assert(offsetof(NRF_SAADC_Type, ENABLE) == 0x500);
static_assert(offsetof(NRF_SAADC_Type, CH[0].PSELP) == 0x510);
static_assert(offsetof(NRF_SAADC_Type, CH[7].LIMIT) == 0x58C);
static_assert(offsetof(NRF_SAADC_Type, RESOLUTION) == 0x5F0);
static_assert(offsetof(NRF_SAADC_Type, SAMPLERATE) == 0x5F8);
static_assert(offsetof(NRF_SAADC_Type, RESULT_PTR) == 0x62C);
static_assert(offsetof(NRF_SAADC_Type, RESULT_AMOUNT) == 0x634);
static_assert(offsetof(NRF_PWM_Type, TASKS_SEQSTART[1]) == 0x00C);
static_assert(offsetof(NRF_PWM_Type, EVENTS_STOPPED) == 0x104);
static_assert(offsetof(NRF_PWM_Type, EVENTS_LOOPSDONE) == 0x11C);
static_assert(offsetof(NRF_PWM_Type, SHORTS) == 0x200);
static_assert(offsetof(NRF_PWM_Type, INTENSET) == 0x304);
static_assert(offsetof(NRF_PWM_Type, ENABLE) == 0x500);
static_assert(offsetof(NRF_PWM_Type, LOOP) == 0x514);
static_assert(offsetof(NRF_PWM_Type, SEQ[0].PTR) == 0x520);
/* 0x520 + 32 + 12 = 0x54C, which holds only with the reserved words inside each sequence entry. */
static_assert(offsetof(NRF_PWM_Type, SEQ[1].ENDDELAY) == 0x54C);
static_assert(offsetof(NRF_PWM_Type, PSEL_OUT[3]) == 0x56C);
static_assert(offsetof(NRF_UART_Type, TASKS_STARTTX) == 0x008);
static_assert(offsetof(NRF_UART_Type, EVENTS_RXDRDY) == 0x108);
static_assert(offsetof(NRF_UART_Type, EVENTS_TXDRDY) == 0x11C);
static_assert(offsetof(NRF_UART_Type, INTENSET) == 0x304);
static_assert(offsetof(NRF_UART_Type, INTENCLR) == 0x308);
static_assert(offsetof(NRF_UART_Type, ENABLE) == 0x500);
static_assert(offsetof(NRF_UART_Type, PSELRTS) == 0x508);
static_assert(offsetof(NRF_UART_Type, PSELTXD) == 0x50C);
static_assert(offsetof(NRF_UART_Type, PSELCTS) == 0x510);
static_assert(offsetof(NRF_UART_Type, PSELRXD) == 0x514);
static_assert(offsetof(NRF_UART_Type, RXD) == 0x518);
static_assert(offsetof(NRF_UART_Type, TXD) == 0x51C);
static_assert(offsetof(NRF_UART_Type, BAUDRATE) == 0x524);
static_assert(offsetof(NRF_UART_Type, CONFIG) == 0x56C);
static_assert(offsetof(NRF_RTC_Type, TASKS_TRIGOVRFLW) == 0x00C);
static_assert(offsetof(NRF_RTC_Type, EVENTS_TICK) == 0x100);
static_assert(offsetof(NRF_RTC_Type, EVENTS_OVRFLW) == 0x104);
static_assert(offsetof(NRF_RTC_Type, EVENTS_COMPARE) == 0x140);
static_assert(offsetof(NRF_RTC_Type, INTENSET) == 0x304);
static_assert(offsetof(NRF_RTC_Type, INTENCLR) == 0x308);
static_assert(offsetof(NRF_RTC_Type, EVTEN) == 0x340);
static_assert(offsetof(NRF_RTC_Type, EVTENCLR) == 0x348);
static_assert(offsetof(NRF_RTC_Type, COUNTER) == 0x504);
static_assert(offsetof(NRF_RTC_Type, PRESCALER) == 0x508);
static_assert(offsetof(NRF_RTC_Type, CC) == 0x540);
static_assert(offsetof(NRF_NVMC_Type, READY) == 0x400);
static_assert(offsetof(NRF_NVMC_Type, CONFIG) == 0x504);
static_assert(offsetof(NRF_NVMC_Type, ERASEPAGE) == 0x508);
static_assert(offsetof(NRF_NVMC_Type, ERASEALL) == 0x50C);
static_assert(offsetof(NRF_NVMC_Type, ERASEUICR) == 0x514);
static_assert(offsetof(NRF_NVMC_Type, ICACHECNF) == 0x540);
static_assert(offsetof(NRF_GPIO_Type, OUT) == 0x504);
static_assert(offsetof(NRF_GPIO_Type, OUTSET) == 0x508);
static_assert(offsetof(NRF_GPIO_Type, OUTCLR) == 0x50C);
static_assert(offsetof(NRF_GPIO_Type, DIRSET) == 0x518);
static_assert(offsetof(NRF_GPIO_Type, DIRCLR) == 0x51C);
static_assert(offsetof(NRF_GPIO_Type, IN) == 0x510);
static_assert(offsetof(NRF_GPIO_Type, LATCH) == 0x520);
static_assert(offsetof(NRF_GPIO_Type, DETECTMODE) == 0x524);
static_assert(offsetof(NRF_GPIO_Type, PIN_CNF) == 0x700);
static_assert(offsetof(NRF_GPIOTE_Type, TASKS_SET) == 0x030);
static_assert(offsetof(NRF_GPIOTE_Type, TASKS_CLR) == 0x060);
static_assert(offsetof(NRF_GPIOTE_Type, EVENTS_IN) == 0x100);
static_assert(offsetof(NRF_GPIOTE_Type, EVENTS_PORT) == 0x17C);
static_assert(offsetof(NRF_GPIOTE_Type, INTENSET) == 0x304);
static_assert(offsetof(NRF_GPIOTE_Type, INTENCLR) == 0x308);
/* When a register is given a name in place of reserved words, shorten the neighbouring arrays by
   the same number of words and add its offset to these checks. */
static_assert(offsetof(NRF_GPIOTE_Type, CONFIG) == 0x510);
#endif

#include "core_cm4.h"
#include "nrf52_bitfields.h"

#endif /* NRF52_H */
