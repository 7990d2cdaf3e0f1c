/*
 * Field values of the nRF52832 registers the firmware writes, named
 * PERIPH_REGISTER_FIELD_Value as in the chip's documentation.
 */
/* Register tables aligned by hand. */
/* clang-format off */
#ifndef NRF52_BITFIELDS_H
#define NRF52_BITFIELDS_H

#define CLOCK_LFCLKSRC_SRC_Xtal             (1UL)   /* 32.768 kHz crystal */

#define NVMC_ICACHECNF_CACHEEN_Pos          (0UL)
#define NVMC_ICACHECNF_CACHEEN_Msk          (1UL << NVMC_ICACHECNF_CACHEEN_Pos)
#define NVMC_READY_READY_Ready              (1UL)
#define NVMC_CONFIG_WEN_Ren                 (0UL)   /* read only */
#define NVMC_CONFIG_WEN_Wen                 (1UL)   /* word writes enabled */
#define NVMC_CONFIG_WEN_Een                 (2UL)   /* erases enabled */

#define CLOCK_INTENSET_LFCLKSTARTED_Pos     (1UL)
#define CLOCK_INTENSET_LFCLKSTARTED_Msk     (1UL << CLOCK_INTENSET_LFCLKSTARTED_Pos)
#define CLOCK_INTENCLR_LFCLKSTARTED_Msk     CLOCK_INTENSET_LFCLKSTARTED_Msk

#define POWER_SYSTEMOFF_SYSTEMOFF_Enter     (1UL)

#define RTC_INTENSET_OVRFLW_Pos             (1UL)
#define RTC_INTENSET_OVRFLW_Msk             (1UL << RTC_INTENSET_OVRFLW_Pos)
#define RTC_INTENSET_COMPARE0_Pos           (16UL)
#define RTC_INTENSET_COMPARE0_Msk           (1UL << RTC_INTENSET_COMPARE0_Pos)
#define RTC_INTENCLR_COMPARE0_Msk           RTC_INTENSET_COMPARE0_Msk
#define RTC_COUNTER_COUNTER_Msk             (0xFFFFFFUL)

#define UART_INTENSET_RXDRDY_Pos            (2UL)
#define UART_INTENSET_RXDRDY_Msk            (1UL << UART_INTENSET_RXDRDY_Pos)
#define UART_INTENSET_TXDRDY_Pos            (7UL)
#define UART_INTENSET_TXDRDY_Msk            (1UL << UART_INTENSET_TXDRDY_Pos)
#define UART_ENABLE_ENABLE_Enabled          (4UL)   /* 8 would select the UARTE */
#define UART_PSELRTS_PSELRTS_Disconnected   (0xFFFFFFFFUL)
#define UART_PSELCTS_PSELCTS_Disconnected   (0xFFFFFFFFUL)

#define UART_BAUDRATE_BAUDRATE_Baud1200     (0x0004F000UL)
#define UART_BAUDRATE_BAUDRATE_Baud2400     (0x0009D000UL)
#define UART_BAUDRATE_BAUDRATE_Baud4800     (0x0013B000UL)
#define UART_BAUDRATE_BAUDRATE_Baud9600     (0x00275000UL)
#define UART_BAUDRATE_BAUDRATE_Baud14400    (0x003B0000UL)
#define UART_BAUDRATE_BAUDRATE_Baud19200    (0x004EA000UL)
#define UART_BAUDRATE_BAUDRATE_Baud28800    (0x0075F000UL)
#define UART_BAUDRATE_BAUDRATE_Baud38400    (0x009D5000UL)
#define UART_BAUDRATE_BAUDRATE_Baud57600    (0x00EBF000UL)
#define UART_BAUDRATE_BAUDRATE_Baud76800    (0x013A9000UL)
#define UART_BAUDRATE_BAUDRATE_Baud115200   (0x01D7E000UL)
#define UART_BAUDRATE_BAUDRATE_Baud230400   (0x03AFB000UL)
#define UART_BAUDRATE_BAUDRATE_Baud250000   (0x04000000UL)
#define UART_BAUDRATE_BAUDRATE_Baud460800   (0x075F7000UL)
#define UART_BAUDRATE_BAUDRATE_Baud921600   (0x0EBED000UL)

#define GPIO_PIN_CNF_DIR_Output             (1UL)
#define GPIO_PIN_CNF_INPUT_Pos              (1UL)
#define GPIO_PIN_CNF_INPUT_Disconnect       (1UL)
#define GPIO_PIN_CNF_PULL_Pos               (2UL)
#define GPIO_PIN_CNF_PULL_Disabled          (0UL)
#define GPIO_PIN_CNF_PULL_Pulldown          (1UL)
#define GPIO_PIN_CNF_PULL_Pullup            (3UL)
/* DRIVE as the simulator's GPIO table places it; S0D1 (standard 0,
 * disconnected 1: open drain, for I2C) is 6 as the chip's datasheet
 * is recalled, a value the research notes do not give. */
#define GPIO_PIN_CNF_DRIVE_Pos              (8UL)
#define GPIO_PIN_CNF_DRIVE_S0D1             (6UL)

#define GPIOTE_CONFIG_MODE_Event            (1UL)
#define GPIOTE_CONFIG_PSEL_Pos              (8UL)
#define GPIOTE_CONFIG_POLARITY_Pos          (16UL)
#define GPIOTE_CONFIG_POLARITY_LoToHi       (1UL)
#define GPIOTE_CONFIG_POLARITY_HiToLo       (2UL)
#define GPIOTE_CONFIG_POLARITY_Toggle       (3UL)

/* RESETREAS bits: the chip's published register map (the research notes
 * name DOG only). */
#define POWER_RESETREAS_RESETPIN_Msk        (1UL << 0)
#define POWER_RESETREAS_DOG_Msk             (1UL << 1)
#define POWER_RESETREAS_SREQ_Msk            (1UL << 2)
#define POWER_RESETREAS_LOCKUP_Msk          (1UL << 3)
#define POWER_RESETREAS_OFF_Msk             (1UL << 16)

#define UARTE_ENABLE_ENABLE_Enabled         (8UL)
#define UARTE_SHORTS_ENDRX_STARTRX_Msk      (1UL << 5)
#define UARTE_SHORTS_ENDRX_STOPRX_Msk       (1UL << 6)
#define UARTE_INTENSET_ENDRX_Msk            (1UL << 4)
#define UARTE_INTENSET_ENDTX_Msk            (1UL << 8)
#define UARTE_INTENSET_RXSTARTED_Msk        (1UL << 19)
#define UARTE_INTENCLR_ENDTX_Msk            UARTE_INTENSET_ENDTX_Msk
#define UARTE_PSEL_Disconnected             (0xFFFFFFFFUL)
#define UARTE_MAXCNT_Max                    (255UL)     /* 8-bit MAXCNT */
/* UARTE rates differ from the UART's. Only these four are sourced
 * (research/storage-buses-facts.md, 3.3): the other fifteen are not. */
#define UARTE_BAUDRATE_BAUDRATE_Baud9600    (0x00275000UL)
#define UARTE_BAUDRATE_BAUDRATE_Baud115200  (0x01D60000UL)
#define UARTE_BAUDRATE_BAUDRATE_Baud250000  (0x04000000UL)
#define UARTE_BAUDRATE_BAUDRATE_Baud1M      (0x10000000UL)

#define PPI_CH_NUM                          (20U)   /* programmable channels */

#define WDT_CONFIG_SLEEP_Run                (1UL << 0)
#define WDT_CONFIG_HALT_Run                 (1UL << 3)
#define WDT_RR_RR_Reload                    (0x6E524635UL)

#define RNG_CONFIG_DERCEN_Enabled           (1UL)
#define RNG_SHORTS_VALRDY_STOP_Msk          (1UL << 0)

#endif /* NRF52_BITFIELDS_H */
