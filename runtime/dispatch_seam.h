// Test seam for the stepping driver: the sixteen bank dispatchers defined by a table of
// per-address handlers that tests install. Link `runtime_dispatch_seam` instead of the
// generated translation (`translated`), never both.
//
// A handler plays the translated case of one instruction: it advances R, PC and cycles
// (seam_account) and then acts through the buses. An address without a handler (and without
// a default handler) goes to sms_dispatch_miss, as an untranslated address does.
#pragma once

#include <cstdint>

typedef void (*seam_handler)();

// Installs the handler of one address (nullptr removes it).
void seam_set(uint16_t addr, seam_handler h);
// Handler for every address without its own (nullptr: those addresses miss).
void seam_set_default(seam_handler h);
// Removes every handler and clears the call records.
void seam_clear();

// Dispatcher calls recorded since seam_clear: per unit, and the last unit called (-1: none).
extern uint64_t seam_unit_calls[16];
extern int32_t seam_last_unit;

// The accounting of a case: R advanced by `fetches`, PC moved by `length`, `tstates` added.
void seam_account(uint16_t length, uint32_t tstates, int fetches = 1);

// Ready-made instructions.
void seam_nop();   // NOP: 1 byte, 4 T-states
void seam_ei();    // EI: sets IFF1, IFF2 and ei_delay
void seam_di();    // DI
void seam_halt();  // HALT: sets halted; PC moves past the HALT
