// The source opened again after a card job changed it.
#include <algorithm>

#include "common/trace.h"
#include "ui/grid/grid_widgets.h"
#include "ui/source/source_opener.h"
#include "ui/source_texts.h"

namespace trackette {

// Empties the grid and reloads by kind: a card reads its directory again before its list is
// reloaded, while files are loaded again from the selection. Entries are requested only when the
// count is above zero, and an empty result resets the window and returns false. Unlike an opening,
// the speed step is left as it is.
bool CSourceOpener::ReloadAfterJob(bool after_delete, int remembered) {
  m_browser->Clear();
  m_selection.source_name.clear();
  const char kind = m_selection.kind;
  int count = 0;
  if (kind == kSourceKindCard) {
    m_engine->ReloadCardEntries();
    m_engine->CloseList();
    count = m_engine->LoadCardList();
  } else {
    m_engine->CloseList();
    count = kind == kSourceKindFile ? m_engine->LoadFile(m_selection.current_path)
                                    : m_engine->LoadFileList(m_selection.file_list);
  }
  int status = 0;
  std::vector<KVFileInfo> entries =
      count > 0 ? m_engine->Entries(&status) : std::vector<KVFileInfo>();
  if (entries.empty()) {
    Trace("CSourceOpener: nothing left to show after the job\n");
    ResetAfterSourceLoss();
    return false;
  }
  GroupSuffixes suffixes;
  suffixes.locked = UiText(text_id::kLockedSuffix).toStdString();
  suffixes.damaged = UiText(text_id::kDamagedSuffix).toStdString();
  m_browser->Load(BuildGridItems(entries, suffixes));
  m_selection.source_name = "Working";
  m_source_open = true;
  m_browser->SetGridDate();
  m_browser->Grid()->setEnabled(true);
  m_browser->List()->setEnabled(true);
  const int last = static_cast<int>(entries.size()) - 1;
  // The remembered index is clamped to the entries that are left: 7 with 5 entries gives 4, and -1
  // gives 0.
  const int index = after_delete ? std::clamp(remembered, 0, last) : 0;
  m_engine->OpenIndex(index);
  m_paused = true;
  m_window->ShowPlayState(true);
  if (after_delete) {
    // The grid's file index is one-based, so index 4 is passed as 5.
    m_browser->CheckGridFileIndx(index + 1);
    m_browser->UpdateGridScroll(index, true);
  }
  m_window->SourceChanged();
  return true;
}

}  // namespace trackette
