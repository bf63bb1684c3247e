// Host side of the record editor (Bsegestion) and of the record list (Bseacc): their state,
// and what the host's flow, its screens and its base procedures ask of them.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frame/host_runtime.h"
#include "host/runtime/storage/record.h"
#include "host/runtime/storage/selection.h"

struct Bsegestion::EtatGestion {
  std::string ident;         // key the editor was opened on (parameter 0)
  std::string allowed;       // allowed modes, capitals of the mode text
  char opening = 'V';        // opening mode from the lower-case letter
  char mode = 'V';           // current mode
  std::string request;       // requete()
  std::vector<std::string> keys;   // records the editor browses, in the request's order
  std::size_t at = 0;        // index in keys of the record shown (meaningless in creation)
  std::optional<host::storage::Record> snapshot;  // the record as read (or emptied) when shown
  std::string loaded_key;    // key of the stored record shown, "" in creation
  std::unique_ptr<Table> own_table;  // when the program has no Table of its own
  int close_after = 1;       // fermetureApresValidation
  int confirm_abandon = 0;   // confirmationAbandon
};

struct Bseacc::EtatListe {
  int filter = 0;                    // filtre()
  std::unique_ptr<Table> own_table;  // when the program has no Table of its own
  std::vector<std::string> keys;     // one per line, in list order
  std::size_t current = 0;           // index of the current line (when keys is not empty)
  int empty_state = -1;              // last event sent: 1 empty, 0 full, -1 none yet
};

namespace host {

/// Name of the list control of a Bseacc.
inline constexpr const char* list_control = "LST";

/// After the screen is shown: opens the editor on its first record (or a new one in creation),
/// running the mode-start hook and DEBUT_FICHE; ends the editor when there is nothing to show.
void editor_start(Bsegestion& editor);
/// The editor's base procedure `name` (upper case); false when it has none of that name.
bool editor_procedure(Bsegestion& editor, const std::string& name, Evt* evt);

/// After the screen is shown: reads the list and sends its empty/full event.
void list_start(Bseacc& list);
/// The list's base procedure `name` (upper case); false when it has none of that name.
bool list_procedure(Bseacc& list, const std::string& name, Evt* evt);
/// The control "FILTRE" of a list: `value` is read as a request and the list read again under it;
/// an unreadable request is refused with a message, the list unchanged. False for another control.
bool set_list_filter(Bseacc& list, const std::string& name, const std::string& value);
/// Re-reads the records of the current lines (a line whose record is gone is dropped) and shows
/// them on the list control.
void list_display(Bseacc& list);
/// Screen operation 20 on the list control: its lines read again from the table's selection.
void list_reload(Bseacc& list);

/// A value typed into control `name` that is not a program variable: a field of the editor's
/// record, or the list's filter. False when the program has no such control. A value refused
/// (viewing, a forbidden control, a control character in a one-line field) is said in a message.
bool set_base_control(Automate& program, const std::string& name, const std::string& value);
/// The shown value of such a control; nullopt when there is none.
std::optional<std::string> base_control_value(Automate& program, const std::string& name);

/// Base procedures of the program's kind (interface, editor, list); false when none matches.
bool base_procedure(Automate& program, const std::string& name, Evt* evt);

}  // namespace host
