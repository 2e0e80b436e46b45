// The six pages of the preferences window: their controls, reading them back into the working
// copy, the controller list, the live controller picture and the drawn texts.
#include "preferences/controller.h"
#include "preferences/prefs_internal.h"

#include <mmsystem.h>
#include <shellapi.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

#include "common/system_error.h"

namespace prefs {

HWND key_buttons[7] = {};
HWND pad_combos[8] = {};
HWND device_combo = nullptr;
input_device devices[32];
int device_count = 0;
HWND setting_controls[PREFERENCES_TABLE_CAPACITY] = {};
HWND history_choice = nullptr;
int history_page = 0;

namespace {

const wchar_t* const actions[7] = {L"Cima", L"Baixo", L"Esquerda", L"Direita", L"Botão 1", L"Botão 2",
                                   L"Pause (console)"};
const wchar_t* const pad_actions[8] = {L"Botão 1", L"Botão 2", L"Pause console", L"Menu",
                                       L"Cima",    L"Baixo",   L"Esquerda",      L"Direita"};

// The guide's links: documents that ship beside the program.
const wchar_t LINK_BASE[] = L"base-tecnica.txt";
const wchar_t LINK_BRAND[] = L"creditos.txt";

struct chapter {
  const wchar_t* title;
  const wchar_t* heading;
  const wchar_t* body;
  const wchar_t* link1_label;
  const wchar_t* link1;
  const wchar_t* link2_label;
  const wchar_t* link2;
};

const chapter history_chapters[7] = {
    {L"Bem-vindo", L"Quivra - RECOMPILED",
     L"Este é um projeto experimental que executa no Windows o código Z80 do jogo, recompilado antes da "
     L"execução. A interface, os controles e o salvamento acompanham um runtime de vídeo e áudio. O jogo "
     L"vem apenas da ROM que você fornece.",
     L"Base técnica", LINK_BASE, L"Pendraxil", LINK_BRAND},
    {L"Sua ROM", L"Arquivo externo e compatibilidade",
     L"A ROM não é distribuída. Esta compilação aceita um arquivo de 262144 bytes com CRC32 01D67C0B. O "
     L"tamanho sozinho não identifica uma revisão compatível. Se a validação falhar, o programa não inicia o "
     L"jogo.",
     L"Base técnica", LINK_BASE, L"Pendraxil", LINK_BRAND},
    {L"Controles", L"Teclado e controle moderno",
     L"Abra Controles para conferir e configurar as entradas. As opções de vídeo e áudio ficam em "
     L"Configurações. Pause do console e pausa da interface têm funções diferentes.",
     L"Base técnica", LINK_BASE, L"Pendraxil", LINK_BRAND},
    {L"Salvamento", L"Reconstrução e verificação",
     L"O salvamento registra entradas e reconstrói a partida. Um hash confere o estado. A retomada pode levar "
     L"tempo; não é um snapshot instantâneo. Preserve seus arquivos locais.",
     L"Base técnica", LINK_BASE, L"Pendraxil", LINK_BRAND},
    {L"Tecnologia", L"Recompilação por instrução e banco",
     L"A base técnica de tradução transforma o código Z80 em código-fonte nativo, endereço por endereço e "
     L"banco por banco. Os controles usam SDL3; o desenho usa Win32 e GDI; o áudio usa WinMM. O vídeo e o "
     L"som vêm dos chips emulados da base, e as ferramentas de teste usam um núcleo interpretador Z80.",
     L"Base técnica", LINK_BASE, L"Pendraxil", LINK_BRAND},
    {L"Limites", L"Projeto experimental",
     L"A cobertura completa do jogo ainda está em validação. Um endereço ainda não traduzido interrompe a "
     L"execução com um diagnóstico. A licença da base de tradução segue em verificação.",
     L"Base técnica", LINK_BASE, L"Pendraxil", LINK_BRAND},
    {L"Créditos", L"Bases e identidade",
     L"Base de tradução: seus respectivos autores. Controles: biblioteca SDL3. Testes: núcleo interpretador "
     L"Z80 sob licença MIT. Logo Pendraxil: fornecida pelo responsável pelo projeto. Os textos das licenças "
     L"acompanham o código.",
     L"Base técnica", LINK_BASE, L"Pendraxil", LINK_BRAND},
};

// Where the settings' rows of a page stand, in design units: the label and the control of the
// row at `place` are `spacing * place` below the first row's, and the control's id is
// `id_base + place`. A switch stands 3 units lower than a choice and is 500 units wide.
struct page_rows {
  int label_x, label_y, label_width;
  int control_x, control_y, control_width;
  int spacing, id_base;
};
const page_rows PAGE_ROWS[3] = {
    {32, 518, 340, 32, 549, 190, 0, 12},   // Controles: the dead zone, below the keys
    {32, 98, 310, 360, 92, 610, 59, 20},   // Vídeo
    {32, 98, 310, 360, 92, 610, 67, 40},   // Áudio
};
// What each page says below its rows (nullptr: nothing).
const wchar_t* const PAGE_NOTES[3] = {
    nullptr,
    L"16:9 preserva os pixels; ampliar a área real do cenário ainda está em desenvolvimento.",
    L"O áudio original deste jogo usa o PSG do Master System. A seleção não muda a velocidade do jogo.",
};

const COLORREF WHITE = RGB(235, 247, 255);
const COLORREF CYAN = RGB(30, 195, 238);
const COLORREF SOFT = RGB(164, 213, 238);

void add_item(HWND control) {
  if (control && item_count < MAX_ITEMS) items[item_count++] = control;
}

HWND make(const wchar_t* class_name, const wchar_t* text, DWORD style, int x, int y, int w, int h, int id) {
  HWND c = child(class_name, text, style, x, y, w, h, id, 1);
  add_item(c);
  return c;
}

HWND label(const wchar_t* text, int x, int y, int w, int h) { return make(L"STATIC", text, 0, x, y, w, h, 0); }

HWND choice(int x, int y, int w, int h, int id) { return make(L"COMBOBOX", L"", 0, x, y, w, h, id); }

void add(HWND c, const wchar_t* text) { SendMessageW(c, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)); }

void add_percentages(HWND c, int from, int to, int step) {
  wchar_t text[16];
  for (int v = from; v <= to; v += step) {
    _snwprintf(text, 16, L"%d%%", v);
    text[15] = 0;
    add(c, text);
  }
}

void select(HWND c, int index) { SendMessageW(c, CB_SETCURSEL, static_cast<WPARAM>(index), 0); }

int selection(HWND c) { return static_cast<int>(SendMessageW(c, CB_GETCURSEL, 0, 0)); }

int clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// The label of a binding: the automatic source's for -1, else the physical button counted from 1.
void binding_label(int action, int32_t binding, wchar_t* out, int size) {
  if (binding < 0) {
    input_default_label(action, out, size);
  } else {
    _snwprintf(out, static_cast<size_t>(size), L"Botão físico %d", binding + 1);
    out[size - 1] = 0;
  }
}

// The system's audio outputs into `c`, "Padrão do Windows" first, with `name` chosen.
void fill_outputs(HWND c, const wchar_t* name) {
  add(c, L"Padrão do Windows");
  int chosen = 0, count = 1;
  const UINT outputs = waveOutGetNumDevs();
  for (UINT d = 0; d < outputs; ++d) {
    WAVEOUTCAPSW caps;
    if (waveOutGetDevCapsW(d, &caps, sizeof caps) != MMSYSERR_NOERROR) continue;
    caps.szPname[MAXPNAMELEN - 1] = 0;
    add(c, caps.szPname);
    if (std::wcscmp(caps.szPname, name) == 0) chosen = count;
    ++count;
  }
  select(c, chosen);
}

// The row of the table at `place` on `page`, or -1.
int row_at(int page, int place) {
  for (int r = 0; r < preferences_table_size; ++r)
    if (preferences_table[r].page == page && preferences_table[r].place == place) return r;
  return -1;
}

// The controls of the settings shown on `page`: the labelled choices row by row in the order
// of their places, then the switches (the creation order is the order of the tab stops).
void build_rows(int page) {
  const page_rows& g = PAGE_ROWS[page];
  for (int place = 0; place < preferences_table_size; ++place) {
    const int r = row_at(page, place);
    if (r < 0) continue;
    const setting& row = preferences_table[r];
    const int id = g.id_base + place;
    const int dy = g.spacing * place;
    if (row.control == CONTROL_SWITCH) continue;
    label(row.label, g.label_x, g.label_y + dy, g.label_width, 28);
    HWND c = choice(g.control_x, g.control_y + dy, g.control_width, 32, id);
    setting_controls[r] = c;
    if (row.control == CONTROL_OUTPUT) {
      fill_outputs(c, reinterpret_cast<const wchar_t*>(reinterpret_cast<const char*>(&pending) + row.offset));
      continue;
    }
    if (row.control == CONTROL_PERCENT)
      add_percentages(c, row.from, row.to, row.step);
    else
      for (const wchar_t* const* item = row.items; *item; ++item) add(c, *item);
    select(c, setting_item_of(row, *setting_number(&pending, row)));
  }
  for (int place = 0; place < preferences_table_size; ++place) {
    const int r = row_at(page, place);
    if (r < 0 || preferences_table[r].control != CONTROL_SWITCH) continue;
    setting_controls[r] = make(L"BUTTON", preferences_table[r].label, WS_TABSTOP, g.control_x,
                               g.control_y + g.spacing * place + 3, 500, 32, g.id_base + place);
  }
  if (PAGE_NOTES[page]) label(PAGE_NOTES[page], 32, 535, 940, 28);
}

// Reads the choices of the settings shown on `page` back into the working copy.
void read_rows(int page) {
  for (int r = 0; r < preferences_table_size; ++r) {
    const setting& row = preferences_table[r];
    if (row.page != page || !setting_controls[r]) continue;
    if (row.control == CONTROL_LIST || row.control == CONTROL_PERCENT) {
      const int s = selection(setting_controls[r]);
      if (s >= 0) *setting_number(&pending, row) = setting_value_of(row, s);
    } else if (row.control == CONTROL_OUTPUT) {
      wchar_t* name = reinterpret_cast<wchar_t*>(reinterpret_cast<char*>(&pending) + row.offset);
      const int device = selection(setting_controls[r]);
      if (device <= 0) {
        name[0] = 0;
      } else {
        wchar_t text[256] = L"";
        const LRESULT length = SendMessageW(setting_controls[r], CB_GETLBTEXTLEN, static_cast<WPARAM>(device), 0);
        if (length >= 0 && length < 256)
          SendMessageW(setting_controls[r], CB_GETLBTEXT, static_cast<WPARAM>(device), reinterpret_cast<LPARAM>(text));
        lstrcpynW(name, text, row.count);
      }
    }
  }
}

void build_controles(void) {
  label(L"Dispositivo USB / Bluetooth", 32, 84, 450, 28);
  device_combo = choice(32, 114, 475, 32, 10);
  make(L"BUTTON", L"Atualizar", WS_TABSTOP, 520, 114, 115, 30, 11);
  rebuild_devices();

  label(L"TECLADO", 32, 196, 300, 28);
  for (int i = 0; i < 7; ++i) {
    label(actions[i], 32, 235 + 37 * i, 160, 28);
    wchar_t name[80];
    key_name(pending.keys[i], name, 80);
    key_buttons[i] = make(L"BUTTON", name, WS_TABSTOP, 195, 230 + 37 * i, 220, 33, 100 + i);
  }

  build_rows(0);

  label(L"BOTÕES DO CONTROLE SELECIONADO", 600, 304, 390, 28);
  // The labels, then the binding choices, then the "Detectar" buttons: the tab stops pass over all
  // eight choices before the first "Detectar".
  for (int i = 0; i < 8; ++i) label(pad_actions[i], 600, 342 + 32 * i, 135, 28);
  const int n = clamp(input_button_count(), 32, 128);
  for (int i = 0; i < 8; ++i) {
    pad_combos[i] = choice(738, 337 + 32 * i, 170, 32, 200 + i);
    wchar_t text[64];
    input_default_label(i, text, 64);
    add(pad_combos[i], text);
    for (int b = 1; b <= n; ++b) {
      _snwprintf(text, 64, L"Botão físico %d", b);
      text[63] = 0;
      add(pad_combos[i], text);
    }
    const int32_t binding = pending.buttons[i];
    select(pad_combos[i], binding < 0 ? 0 : (binding + 1 > n ? n : binding + 1));
  }
  for (int i = 0; i < 8; ++i) make(L"BUTTON", L"Detectar", WS_TABSTOP, 915, 337 + 32 * i, 95, 27, 300 + i);
}

void build_guide(void) {
  history_choice = choice(32, 172, 610, 32, 54);
  for (const chapter& c : history_chapters) add(history_choice, c.title);
  select(history_choice, history_page);
  make(L"BUTTON", L"Base técnica", WS_TABSTOP, 32, 567, 238, 36, 50);
  make(L"BUTTON", L"Pendraxil", WS_TABSTOP, 280, 567, 238, 36, 51);
  make(L"BUTTON", L"\u2039", WS_TABSTOP, 534, 567, 48, 36, 52);
  make(L"BUTTON", L"\u203A", WS_TABSTOP, 594, 567, 48, 36, 53);
}

// The system's error code for a failed ShellExecuteW, from the value it returned.
DWORD shell_open_error(INT_PTR result) {
  switch (result) {
    case 0: return ERROR_NOT_ENOUGH_MEMORY;
    case SE_ERR_SHARE: return ERROR_SHARING_VIOLATION;
    case SE_ERR_ASSOCINCOMPLETE:
    case SE_ERR_NOASSOC: return ERROR_NO_ASSOCIATION;
    case SE_ERR_DDETIMEOUT:
    case SE_ERR_DDEFAIL:
    case SE_ERR_DDEBUSY: return ERROR_DDE_FAIL;
    case SE_ERR_DLLNOTFOUND: return ERROR_DLL_NOT_FOUND;
    default: return static_cast<DWORD>(result);  // the others are system error codes already
  }
}

// Opens a document that ships beside the program; a failure leaves the system's reason in the log.
void open_document(const wchar_t* name) {
  wchar_t path[MAX_PATH + 64] = L"";
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  wchar_t* slash = (n > 0 && n < MAX_PATH) ? std::wcsrchr(path, L'\\') : nullptr;
  std::string reason;
  if (!slash) {
    reason = "the program's own folder could not be read: " +
             quivra::system_error_text(n == 0 ? GetLastError() : static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  } else {
    lstrcpynW(slash + 1, name, 64);
    if (GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES) {
      reason = quivra::system_error_text(GetLastError());
    } else {
      const INT_PTR opened =
          reinterpret_cast<INT_PTR>(ShellExecuteW(dialog, L"open", path, nullptr, nullptr, SW_SHOWNORMAL));
      if (opened > 32) return;
      reason = quivra::system_error_text(shell_open_error(opened));
    }
  }
  char where[4 * (MAX_PATH + 64)] = "";
  WideCharToMultiByte(CP_UTF8, 0, slash ? path : name, -1, where, sizeof where, nullptr, nullptr);
  std::fprintf(stderr, "[guide] %s could not be opened: %s\n", where, reason.c_str());
  std::fflush(stderr);
}

void rounded(HDC dc, int l, int t, int r, int b, COLORREF fill, COLORREF outline) {
  HBRUSH brush = CreateSolidBrush(fill);
  HPEN pen = CreatePen(PS_SOLID, 2, outline);
  HGDIOBJ ob = SelectObject(dc, brush);
  HGDIOBJ op = SelectObject(dc, pen);
  RoundRect(dc, l, t, r, b, 16, 16);
  SelectObject(dc, op);
  SelectObject(dc, ob);
  DeleteObject(pen);
  DeleteObject(brush);
}

void filled(HDC dc, int l, int t, int r, int b, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  RECT rect = {l, t, r, b};
  FillRect(dc, &rect, brush);
  DeleteObject(brush);
}

void draw_guide(HDC dc) {
  const chapter& c = history_chapters[history_page];
  draw_text(dc, 32, 90, 650, 40, L"Quivra - RECOMPILED", heading, CYAN);
  draw_text(dc, 32, 140, 610, 28, c.heading, caption, SOFT);
  draw_text(dc, 32, 220, 610, 330, c.body, history_page == 6 ? caption : normal, WHITE);
  wchar_t counter[32];
  _snwprintf(counter, 32, L"GUIA  ·  %02d / %02d", history_page + 1, 7);
  counter[31] = 0;
  draw_text(dc, 715, 573, 280, 30, counter, caption, SOFT);
  draw_text(dc, 700, 110, 300, 130, L"QUIVRA\nRECOMPILED", heading, CYAN);
  draw_text(dc, 698, 317, 306, 36, L"ROM fornecida pelo jogador", caption, SOFT);
  draw_text(dc, 700, 370, 290, 160, L"Código recompilado.\nControles modernos.\nROM externa.", normal,
            RGB(215, 234, 247));
}

void draw_project(HDC dc) {
  draw_text(dc, 40, 96, 960, 42, L"Como este projeto foi feito", heading, CYAN);
  draw_text(dc, 40, 157, 950, 75,
            L"O objetivo é executar o jogo como código nativo, com uma interface moderna, a partir da ROM do "
            L"jogador. O código e a documentação foram escritos com o auxílio de ferramentas de escrita "
            L"assistida, revisadas pelo responsável pelo projeto.",
            normal, WHITE);
  draw_text(dc, 40, 247, 950, 92,
            L"BASE TÉCNICA  •  A base de tradução, de seus respectivos autores, converte os endereços Z80 "
            L"observados e estáticos, banco por banco, em código nativo para x64, enquanto a pilha e as "
            L"interrupções do jogo se comportam como no console.",
            normal, WHITE);
  draw_text(dc, 40, 354, 950, 80,
            L"RUNTIME  •  Os chips de vídeo e som vêm da base; SDL3 cuida dos controles, Win32 do desenho e "
            L"WinMM do áudio. As ferramentas de referência usam um núcleo interpretador Z80.",
            normal, WHITE);
  draw_text(dc, 40, 451, 950, 80,
            L"SALVAMENTO  •  A sequência de entradas reconstrói a partida e um hash verifica o estado. Não é um "
            L"snapshot instantâneo. O backend interrompe a execução se encontrar código ainda não coberto; o "
            L"jogo completo está em validação.",
            normal, SOFT);
  draw_text(dc, 40, 548, 950, 58,
            L"Interface desenhada por código. Identidade Quivra - RECOMPILED. Logo Pendraxil fornecida pelo "
            L"responsável pelo projeto e preservada sem alterações.",
            caption, SOFT);
}

void draw_credits(HDC dc) {
  draw_text(dc, 40, 96, 960, 42, L"Créditos e direitos autorais", heading, CYAN);
  draw_text(dc, 40, 156, 950, 82,
            L"ROM EXTERNA  •  O jogador fornece o arquivo compatível. O projeto não inclui cartucho, gráficos, "
            L"músicas ou dados do jogo em seu repositório.",
            normal, WHITE);
  draw_text(dc, 40, 253, 950, 68,
            L"CONTEÚDO DO JOGO  •  Marcas, personagens, gráficos, músicas e demais elementos carregados da ROM "
            L"pertencem aos respectivos titulares.",
            normal, WHITE);
  draw_text(dc, 40, 337, 950, 95,
            L"Este é um projeto de fã, independente, não oficial e educacional. Não inclui a ROM. Exigir uma ROM "
            L"do usuário não concede licença nem garante isenção de direitos autorais. Os conteúdos da ROM "
            L"permanecem sob os direitos de seus titulares.",
            normal, WHITE);
  draw_text(dc, 40, 447, 950, 85,
            L"BASES E BIBLIOTECAS  •  Base de tradução (licença em verificação), núcleo interpretador Z80 "
            L"(licença MIT) e SDL3 (licença zlib). O repositório guarda correções e scripts, mas nem o runtime "
            L"completo da base nem código derivado da ROM.",
            normal, SOFT);
  draw_text(dc, 40, 549, 950, 55,
            L"O código próprio do programa segue a licença indicada no repositório; os documentos de licença "
            L"trazem os textos completos e os seus limites.",
            caption, SOFT);
}

}  // namespace

void build_page(int page) {
  capture_key = -1;
  if (capture_pad >= 0 && dialog) end_pad_capture();
  capture_pad = -1;

  for (int i = 0; i < item_count; ++i) {
    free_layout(items[i]);
    DestroyWindow(items[i]);
  }
  item_count = 0;
  device_combo = history_choice = nullptr;
  std::memset(key_buttons, 0, sizeof key_buttons);
  std::memset(pad_combos, 0, sizeof pad_combos);
  std::memset(setting_controls, 0, sizeof setting_controls);

  current_tab = page < 0 || page >= TAB_COUNT ? 0 : page;
  page_started = GetTickCount();
  page_settled = false;
  switch (current_tab) {
    case 0: build_controles(); break;
    case 1:
    case 2: build_rows(current_tab); break;
    case 3: build_guide(); break;
    default: break;  // Projeto and Créditos only draw
  }
  for (HWND tab : nav)
    if (tab) InvalidateRect(tab, nullptr, FALSE);
  InvalidateRect(dialog, nullptr, FALSE);
}

void read_controls(void) {
  if (current_tab == 0)
    for (int i = 0; i < 8; ++i) {
      const int s = selection(pad_combos[i]);
      if (s >= 0) pending.buttons[i] = s - 1;
    }
  if (current_tab <= 2) read_rows(current_tab);
}

void rebuild_devices(void) {
  device_count = input_devices(devices, 32);
  if (!device_combo) return;
  SendMessageW(device_combo, CB_RESETCONTENT, 0, 0);
  add(device_combo, L"Automático — primeiro disponível");
  int chosen = 0;
  for (int i = 0; i < device_count; ++i) {
    add(device_combo, devices[i].name);
    if (chosen == 0 && std::strcmp(devices[i].path, pending.device) == 0) chosen = i + 1;
  }
  select(device_combo, chosen);
}

void draw_pad(HDC dc) {
  const uint64_t reading = input_read();
  rounded(dc, 660, 112, 970, 278, RGB(12, 13, 15), RGB(91, 94, 97));
  rounded(dc, 668, 121, 962, 269, RGB(30, 32, 34), RGB(47, 50, 52));
  draw_text(dc, 798, 133, 140, 30, L"CONTROL PAD", caption, RGB(157, 167, 177));
  rounded(dc, 683, 147, 783, 247, RGB(59, 62, 66), RGB(14, 15, 17));
  filled(dc, 718, 157, 748, 237, RGB(8, 9, 11));
  filled(dc, 693, 187, 773, 217, RGB(8, 9, 11));
  const COLORREF lit = RGB(13, 99, 153), dark = RGB(7, 8, 10), ring = RGB(77, 80, 84);
  rounded(dc, 811, 184, 869, 238, (reading & INPUT_BUTTON1) ? lit : dark, ring);
  rounded(dc, 886, 184, 944, 238, (reading & INPUT_BUTTON2) ? lit : dark, ring);
  draw_text(dc, 830, 151, 50, 26, L"1", caption, RGB(243, 243, 242));
  draw_text(dc, 905, 151, 50, 26, L"2", caption, RGB(243, 243, 242));

  wchar_t first[64], second[64], summary[160];
  binding_label(0, pending.buttons[0], first, 64);
  binding_label(1, pending.buttons[1], second, 64);
  _snwprintf(summary, 160, L"1: %ls   ·   2: %ls", first, second);
  summary[159] = 0;
  draw_text(dc, 600, 279, 420, 24, summary, caption, RGB(205, 228, 245));
  draw_text(dc, 32, 153, 600, 36, input_name(), caption, SOFT);
}

void draw_page(HDC dc) {
  switch (current_tab) {
    case 0: draw_pad(dc); break;
    case 3: draw_guide(dc); break;
    case 4: draw_project(dc); break;
    case 5: draw_credits(dc); break;
    default: break;
  }
}

bool page_command(int id, int code, HWND) {
  if (id == 10 && current_tab == 0) {
    if (code != CBN_SELCHANGE) return false;
    const int s = selection(device_combo);
    const char* path = (s >= 1 && s <= device_count) ? devices[s - 1].path : "";
    lstrcpynA(pending.device, path, 512);
    input_select(pending.device);
    input_update();
    InvalidateRect(dialog, nullptr, FALSE);
    return true;
  }
  if (id == 11 && current_tab == 0) {
    rebuild_devices();
    return true;
  }
  if (current_tab <= 2) {
    const int r = row_at(current_tab, id - PAGE_ROWS[current_tab].id_base);
    if (r >= 0 && preferences_table[r].control == CONTROL_SWITCH) {
      int32_t* on = setting_number(&pending, preferences_table[r]);
      *on = *on ? 0 : 1;
      InvalidateRect(setting_controls[r], nullptr, FALSE);
      return true;
    }
  }
  if (current_tab != 3 || id < 50 || id > 54) return false;
  const chapter& c = history_chapters[history_page];
  if (id == 50 || id == 51) {
    open_document(id == 50 ? c.link1 : c.link2);
    return true;
  }
  int next = history_page;
  if (id == 52) next = (history_page + 6) % 7;
  if (id == 53) next = (history_page + 1) % 7;
  if (id == 54) {
    const int s = selection(history_choice);
    if (s < 0 || s > 6) return true;
    next = s;
  }
  if (next != history_page) {
    history_page = next;
    build_page(3);
    SetFocus(history_choice);
  }
  return true;
}

}  // namespace prefs
