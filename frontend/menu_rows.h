// The menu's commands and its two rows of buttons, the idle (or ended) menu and the pause menu,
// each button a row: its label, its command and whether it needs a cartridge. The menu's
// buttons, their count, their labels and commands, and which of them a missing cartridge
// disables all come from these rows; the tests name the buttons by their commands.
#pragma once

#include <cstdint>

// Command identifiers (the low 16 bits of a command message's first parameter); a menu button's
// control id is its command.
enum : int {
    CMD_SELECT_ROM = 100,
    CMD_PLAY = 101,
    CMD_TOGGLE_PAUSE = 102,
    CMD_SAVE = 103,
    CMD_LOAD = 104,
    CMD_CONTROLS = 105,
    CMD_QUIT = 106,
    CMD_FULLSCREEN = 108,
    CMD_SETTINGS = 109,
    CMD_ABOUT = 110,
};

struct menu_row {
    const wchar_t* text;
    int command;
    bool needs_cartridge;  // disabled in the idle menu while no cartridge is ready
};

// The idle menu, top to bottom.
inline constexpr menu_row IDLE_MENU[] = {
    {L"Jogar", CMD_PLAY, true},
    {L"Continuar", CMD_LOAD, true},
    {L"Controles", CMD_CONTROLS, false},
    {L"Configurações", CMD_SETTINGS, false},
    {L"Selecionar ROM", CMD_SELECT_ROM, false},
    {L"Sobre o projeto", CMD_ABOUT, false},
    {L"Sair", CMD_QUIT, false},
};
// The pause menu, top to bottom (a session runs: its cartridge is there).
inline constexpr menu_row PAUSE_MENU[] = {
    {L"Continuar aventura", CMD_TOGGLE_PAUSE, false},
    {L"Salvar progresso", CMD_SAVE, false},
    {L"Carregar progresso", CMD_LOAD, false},
    {L"Controles", CMD_CONTROLS, false},
    {L"Configurações", CMD_SETTINGS, false},
    {L"Sobre o projeto", CMD_ABOUT, false},
    {L"Sair", CMD_QUIT, false},
};

// The menu's buttons: one per row; the two menus relabel the same buttons.
inline constexpr int MENU_BUTTONS = static_cast<int>(sizeof IDLE_MENU / sizeof IDLE_MENU[0]);
static_assert(sizeof PAUSE_MENU / sizeof PAUSE_MENU[0] == MENU_BUTTONS, "both menus have one button per row");

// The place of a command's button in the idle menu (-1: none).
constexpr int idle_menu_index(int command)
{
    for (int i = 0; i < MENU_BUTTONS; ++i)
        if (IDLE_MENU[i].command == command) return i;
    return -1;
}
// Where the idle menu's selection starts: "Jogar" with a ready cartridge, "Selecionar ROM" without.
inline constexpr int MENU_PLAY = idle_menu_index(CMD_PLAY);
inline constexpr int MENU_SELECT_ROM = idle_menu_index(CMD_SELECT_ROM);
