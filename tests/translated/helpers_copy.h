/*
 * Declares entry points that each run one Z80 arithmetic or 16-bit bus helper on plain arguments.
 * Where present, fin is F before the operation, while f and wz are pure outputs. All calls work on
 * one global register set, so they must not overlap.
 */
#pragma once
#include <cstdint>
namespace hc {
uint8_t add8(uint8_t a, uint8_t b, uint8_t c, uint8_t& f);
uint8_t sub8(uint8_t a, uint8_t b, uint8_t c, uint8_t& f);
uint8_t cp8(uint8_t a, uint8_t b);
uint8_t inc8(uint8_t v, uint8_t fin, uint8_t& f);
uint8_t dec8(uint8_t v, uint8_t fin, uint8_t& f);
uint16_t add16(uint16_t a, uint16_t b, uint8_t fin, uint8_t& f, uint16_t& wz);
uint16_t adc16(uint16_t a, uint16_t b, uint8_t fin, uint8_t& f, uint16_t& wz);
uint16_t sbc16(uint16_t a, uint16_t b, uint8_t fin, uint8_t& f, uint16_t& wz);
uint8_t daa(uint8_t a, uint8_t fin, uint8_t& f);
uint8_t neg(uint8_t a, uint8_t& f);
uint8_t scf(uint8_t a, uint8_t fin);
uint8_t ccf(uint8_t a, uint8_t fin);
uint8_t shift(int op, uint8_t v, uint8_t fin, uint8_t& f);  // 0 RLC 1 RRC 2 RL 3 RR 4 SLA 5 SRL
uint16_t read16(uint16_t a);
void write16(uint16_t a, uint16_t v);
}  // namespace hc
