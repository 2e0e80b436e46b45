// The figure catalogue: every kind of figure a plan can state, declared once.
//
// A kind is one entry of figure_kinds(): its name, its scope (the whole translation, a unit, a
// window or group of windows, all the structured routines, one routine), how its key and values
// are written, what it counts (the text plans/README.md shows in its tables of figures), where
// it is computed, and the sums the plan check holds it to beyond its own relations. The plan
// reader checks a figure's key and values from its entry, the report compares values in the
// notation the entry gives, the plan check reads its bounds, and a test holds the README's tables
// to the entries.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qrc {

// One expected figure: "expect <name> <args...>" at a line of the plan.
struct Expect {
  std::string name;
  std::vector<std::string> args;
  int line = 0;
};

enum class FigureScope { Translation, Unit, Window, Routines, Routine };

// How the key of a keyed figure is written.
enum class FigureKey {
  None,
  Word,            // a bare word: calls sms_read8 N
  Quoted,          // a quoted name: family "8-bit loads" N
  Class,           // a quoted class the plan (or the window) defines
  FamilyFunction,  // family-calls "FAMILY" FUNCTION N
};

// What a figure's values are.
enum class FigureValue {
  Count, Address, AddressList, RangeList, Helpers, Lengths, Costs, Counts16, CountList,
  // routine figures
  Names,      // routine names, each once, or none
  SiteNames,  // routine names, one per call site, or none
  NameCount,  // a routine name and a count (keyed by the name)
  Ports,      // ports (two hex digits or (C)), or none
  PortCount,  // a port and a count (keyed by the port)
  Name,       // one routine name (keyed by it)
  Path,       // instructions, cycles and a quoted label (keyed by the label)
};

// Where a figure is computed (translation_figures.h, routines.h).
enum class FigureSource {
  Layout,      // window: where its cases lie, cover and lead
  Census,      // window: its cases by family, form, variant, class, cost, prefix
  Flow,        // window: control kinds, transfers and their targets, stores
  Ports,       // window: port reads and writes
  Calls,       // window: the functions its cases' code calls
  UnitCount,   // unit_figures
  Totals,      // total_figures
  RoutineBody, // routine_body_figures, and the routine's paths
  RoutineSet,  // routine_set_figures: the routines' figures added up
};

// The sum the plan check holds a figure to, besides the relations of its own (plan_check.cpp).
enum class FigureBound {
  None,
  Cases,        // a count of cases: never more than the window's (group's) cases
  KeysToCases,  // the counts of its keys add up to no more than the cases, and to exactly the
                // cases when all `keys` keys are stated (keys 0: never all)
  KeysWithin,   // the counts of its keys add up to no more than the figure `within`
  RoutineSum,   // all the routines: the routines' figure `within` added up
};

struct FigureKind {
  const char* name;
  FigureScope scope;
  FigureKey key;
  FigureValue value;
  // What follows the name in the plan, as the README writes it ("FUNCTION N"); "" for one count.
  const char* syntax;
  // What the figure counts; "" puts the kind on the README row of the kind before it.
  const char* meaning;
  FigureSource source;
  FigureBound bound = FigureBound::None;
  int keys = 0;                 // KeysToCases: how many keys the kind has (0: open)
  const char* within = nullptr; // KeysWithin, RoutineSum: the other figure
  // A word key's check and the message for a key it refuses ("<rule>, not "KEY""); for a quoted
  // key the message is "<rule> "KEY"".
  bool (*key_ok)(const std::string& key) = nullptr;
  const char* key_rule = nullptr;
};

// Generated figures by key in the plan's notation ("cases", "family \"8-bit loads\"",
// "calls-to func_0200", "port-in-sites BE", ...) and their values as the report writes them:
// what every collector computes, of a window, a unit, the translation, a routine or all the
// routines.
using Figures = std::map<std::string, std::string>;

// Every kind, in the order of plans/README.md's tables.
const std::vector<FigureKind>& figure_kinds();
// The kind of that name at that scope, or nullptr. A name is one kind in each scope group: the
// plan figures (translation, unit, window) and the routine figures (all the routines, one).
const FigureKind* figure_kind(const std::string& name, FigureScope scope);
// The kind of that name among the translation, unit and window figures, or nullptr.
const FigureKind* plan_figure_kind(const std::string& name);
// The kind of that name among the routine figures (scope Routine), or nullptr.
const FigureKind* routine_figure_kind(const std::string& name);
// The kind of that name among the figures of all the routines (scope Routines), or nullptr.
const FigureKind* routines_figure_kind(const std::string& name);

// plans/README.md's table of the kinds of one scope, in its Markdown.
std::string figure_table(FigureScope scope);

// A plan's expected figure in the notation of the generated figures: its key ("cases",
// "family \"8-bit loads\"", "port-in-at C0-FF") and its values.
std::string figure_key(const Expect& e);
std::string figure_value(const Expect& e);
// The key under which a routine figure, or a figure of all the routines, is stated once: its
// name, with the callee, port or label of the keyed kinds (and the subsystem of
// subsystem-routines).
std::string routine_figure_key(const Expect& e);

// Keys of the keyed figures.
bool is_prefix_group(const std::string& g);  // none CB ED DD FD DDCB FDCB
bool is_lead_byte(const std::string& g);     // none CB ED DD FD
bool is_region(const std::string& g);        // window slot0 slot1 slot2 ram
bool is_departure(const std::string& g);     // chip-wz push-order ... (forms.h)
bool is_control_key(const std::string& g);   // next repeat halt jp-indirect terminal goes-on
bool is_transfer_key(const std::string& g);  // a region, or return
bool is_port_device(const std::string& g, bool out);  // video-control video-data ... (see plans/README.md)
bool is_continuation(const std::string& g);  // RST HALT CALL
bool is_relative_key(const std::string& g);  // backward self zero
bool is_sign_key(const std::string& g);      // negative zero positive
bool is_function_name(const std::string& f); // sms_... or z80_...
// The device a port reaches in the runtime's port map, as the figures name it: "control"
// (00-3F), "vcounter", "hcounter" (reads of 40-7F), "sound" (writes of 40-7F), "video-data",
// "video-control" (80-BF, even and odd), "pad-a", "pad-b" (reads of C0-FF, even and odd),
// "joypad" (writes of C0-FF).
std::string port_device(int port, bool out);
// Whether a write to that port reaches no device of the runtime's port map (the even ports of
// 00-3F and C0-FF).
bool port_out_no_device(int port);
// "A+B[+C ...]": distinct members, each accepted by `member`; the members in `out`.
bool parse_plus_key(const std::string& k, bool (*member)(const std::string&), std::vector<std::string>& out);
// A port key: "C" (the port in register C), "XX" (one port) or "XX-YY" (a range); lo..hi set
// (C: lo = hi = 256).
bool parse_port_key(const std::string& k, int& lo, int& hi);
// A cost key: "T" (one cost) or "T/T2" (goes on / jumps or repeats).
bool is_cost_key(const std::string& k);

// A port of a routine's port figure: 0-255, or kPortRegC for "(C)"; -1 when not a port.
constexpr int kPortRegC = 0x100;
int parse_routine_port(const std::string& t);
// A port as the routine figures write it: two hex digits, or "(C)".
std::string routine_port_text(int port);
// The helpers of a mask (over Helper, forms.h) as the figures list them, or "none".
std::string helper_list(uint32_t mask);

}  // namespace qrc
