/*
 * Start-up of the nRF52 chips: the flash's instruction cache; on the
 * nRF52832, workarounds for the first engineering revision's errata; then
 * the clock sources and the Cortex-M4 core.
 */
#include "cpu.h"

namespace {

#ifdef CPU_MODEL_NRF52XXAA

/* Identification words of the chip and an undocumented register that
 * erratum 37's workaround writes; neither has a name in the register map. */
volatile uint32_t *const CHIP_ID_WORD0 = reinterpret_cast<volatile uint32_t *>(0xF0000FE0);
volatile uint32_t *const CHIP_ID_WORD1 = reinterpret_cast<volatile uint32_t *>(0xF0000FE4);
volatile uint32_t *const CHIP_ID_WORD2 = reinterpret_cast<volatile uint32_t *>(0xF0000FE8);
volatile uint32_t *const CHIP_ID_WORD3 = reinterpret_cast<volatile uint32_t *>(0xF0000FEC);
volatile uint32_t *const ERRATUM_37_REGISTER = reinterpret_cast<volatile uint32_t *>(0x400005A0);

/* True on the first engineering revision, the only one these errata affect.
 * The words are read afresh on every call, in order, until one test fails. */
bool is_first_engineering_revision(void)
{
    return (*CHIP_ID_WORD0 & 0xFF) == 0x06 && (*CHIP_ID_WORD1 & 0x0F) == 0 &&
           (*CHIP_ID_WORD2 & 0xF0) == 0x30 && (*CHIP_ID_WORD3 & 0xF0) == 0;
}

bool ftpan_32(void)
{
    return is_first_engineering_revision();
}

bool ftpan_36(void)
{
    return is_first_engineering_revision();
}

bool ftpan_37(void)
{
    return is_first_engineering_revision();
}

/* These errata are the nRF52832's; the other chips skip the test. */
void apply_errata_workarounds(void)
{
    /* Erratum 32: a debug session enables the trace port pins. */
    if (ftpan_32()) {
        CoreDebug->DEMCR = CoreDebug->DEMCR & ~CoreDebug_DEMCR_TRCENA_Msk;
    }
    /* Erratum 37: the encryption engine is slow by default. */
    if (ftpan_37()) {
        *ERRATUM_37_REGISTER = 3;
    }
    /* Erratum 36: some CLOCK registers are not reset when expected. */
    if (ftpan_36()) {
        NRF_CLOCK->EVENTS_DONE = 0;
        NRF_CLOCK->EVENTS_CTTO = 0;
    }
}
#else
void apply_errata_workarounds(void)
{
}
#endif

}

extern "C" void cpu_init(void)
{
    /* Off at reset, every fetch from flash then pays its wait states; with
     * the cache on only a miss does (PLATFORM.md, NVMC). First, so that
     * the rest of start-up runs cached too. */
    NRF_NVMC->ICACHECNF = NVMC_ICACHECNF_CACHEEN_Msk;

    apply_errata_workarounds();

    NRF_CLOCK->LFCLKSRC = CLOCK_LFCLKSRC_SRC_Xtal;

    /* The UART needs the accurate high-frequency crystal; no time limit. */
    NRF_CLOCK->EVENTS_HFCLKSTARTED = 0;
    NRF_CLOCK->TASKS_HFCLKSTART = 1;
    while (NRF_CLOCK->EVENTS_HFCLKSTARTED == 0) {
    }

    cortexm_init();
}
