// @helper z80_sub8
static uint8_t z80_sub8(uint8_t a) {
  return a;
}
