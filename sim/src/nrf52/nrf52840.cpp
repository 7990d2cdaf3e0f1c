// The nRF52840 QIAA: 1 MiB of flash, 256 KiB of RAM, and the peripherals it
// shares with the nRF52832, at the nRF52832's addresses and interrupt lines,
// plus GPIO port P1.
//
// No document in this tree gives the nRF52840's memory map. The shared
// peripherals' addresses and lines are taken to be the nRF52832's (same
// family); P1 at 0x50000300 with 16 pins is the nRF52840 datasheet's
// as recalled, unconfirmed here. The peripherals only the
// nRF52840 has (USB, QSPI, a second UARTE, ...) are not in the table, so
// their slots fault; nor are the identification words or the FICR's
// variant and package, whose values no document here gives.
#include "nrf52/chip.h"

#include "nrf52/clock_power.h"
#include "nrf52/ficr.h"
#include "nrf52/gpio.h"
#include "nrf52/gpiote.h"
#include "nrf52/nvmc.h"
#include "nrf52/ppi.h"
#include "nrf52/pwm.h"
#include "nrf52/rng.h"
#include "nrf52/rtc.h"
#include "nrf52/saadc.h"
#include "nrf52/spim.h"
#include "nrf52/temp.h"
#include "nrf52/timer.h"
#include "nrf52/twim.h"
#include "nrf52/uart.h"
#include "nrf52/uarte.h"
#include "nrf52/unmodelled_peripheral.h"
#include "nrf52/wdt.h"

namespace sim {

namespace {

constexpr const Model* kNone = &kUnmodelledModel;

// The two ports share a slot: each decodes the 0x800 bytes from its
// registers' start (OUT at 0x504) on.
constexpr uint32_t kPortWindow = 0x800;

constexpr PeripheralRow kPeripherals[] = {
    {"FICR", &kFicrModel, 0x10000000},
    {"CLOCK/POWER", &kClockPowerModel, 0x40000000, 0},
    {"RADIO", kNone, 0x40001000},
    {"UART0", &kUartModel, 0x40002000, 2},
    {"UARTE0", &kUarteModel, 0x40002000, 2},
    {"TWIM0", &kTwimModel, 0x40003000, 3},
    {"SPIM0", &kSpimModel, 0x40003000, 3},
    {"TWIM1", &kTwimModel, 0x40004000, 4},
    {"SPIM1", &kSpimModel, 0x40004000, 4},
    {"NFCT", kNone, 0x40005000},
    {"GPIOTE", &kGpioteModel, 0x40006000, 6},
    {"SAADC", &kSaadcModel, 0x40007000, 7},
    {"TIMER0", &kTimerModel, 0x40008000, 8, 4},
    {"TIMER1", &kTimerModel, 0x40009000, 9, 4},
    {"TIMER2", &kTimerModel, 0x4000A000, 10, 4},
    {"RTC0", &kRtcModel, 0x4000B000, 11, 3},
    {"TEMP", &kTempModel, 0x4000C000, 12},
    {"RNG", &kRngModel, 0x4000D000, 13},
    {"ECB", kNone, 0x4000E000},
    {"CCM/AAR", kNone, 0x4000F000},
    {"WDT", &kWdtModel, 0x40010000, 16},
    {"RTC1", &kRtcModel, 0x40011000, 17, 4},
    {"QDEC", kNone, 0x40012000},
    {"COMP/LPCOMP", kNone, 0x40013000},
    {"SWI0/EGU0", kNone, 0x40014000},
    {"SWI1/EGU1", kNone, 0x40015000},
    {"SWI2/EGU2", kNone, 0x40016000},
    {"SWI3/EGU3", kNone, 0x40017000},
    {"SWI4/EGU4", kNone, 0x40018000},
    {"SWI5/EGU5", kNone, 0x40019000},
    {"TIMER3", &kTimerModel, 0x4001A000, 26, 6},
    {"TIMER4", &kTimerModel, 0x4001B000, 27, 6},
    {"PWM0", &kPwmModel, 0x4001C000, 28},
    {"PDM", kNone, 0x4001D000},
    {"NVMC", &kNvmcModel, 0x4001E000},
    {"PPI", &kPpiModel, 0x4001F000},
    {"MWU", kNone, 0x40020000},
    {"PWM1", &kPwmModel, 0x40021000, 33},
    {"PWM2", &kPwmModel, 0x40022000, 34},
    {"SPIM2", &kSpimModel, 0x40023000, 35},
    {"RTC2", &kRtcModel, 0x40024000, 36, 4},
    {"I2S", kNone, 0x40025000},
    {"FPU", kNone, 0x40026000},
    {"GPIO P0", &kGpioModel, 0x50000000, -1, 32, 0, kPortWindow},
    {"GPIO P1", &kGpioModel, 0x50000300, -1, 16, 0x500, kPortWindow},
};

constexpr ChipDescription kNrf52840{.name = "nRF52840",
                                    .part = 0x52840,
                                    .package = 0xFFFFFFFF,
                                    .flash_size = 1u << 20,
                                    .ram_size = 256u << 10,
                                    .peripherals = kPeripherals};

}  // namespace

const ChipDescription& nrf52840_chip() { return kNrf52840; }

}  // namespace sim
