// The main window's side of the tool box and the About box: the ToolBox command, what follows a
// card change, the map service and the language chosen there, and the system menu.
#include <QContextMenuEvent>
#include <QMenu>

#include "engine/kv.h"
#include "platform/drive_table.h"
#include "ui/main_window.h"
#include "ui/skin/button_table.h"
#include "ui/source/source_opener.h"
#include "ui/texts/ui_strings.h"
#include "ui/toolbox/about_box.h"
#include "ui/toolbox/format_dlg.h"
#include "ui/toolbox/toolbox_rules.h"

namespace trackette {

void ZADIZEZIri::ToolBoxCommand() {
  if (m_paused == 0 && RecordingCurrent()) TogglePlay();
  ToolBoxOptions o;
  o.settings_file = m_settings.Path();
  o.drives = CurrentDriveTable()->Entries();
  o.remembered_drive = m_toolbox_drive;
  o.timezone_value = m_opener != nullptr ? m_opener->TimeZoneValue() : -1;
  o.map_service = m_map_service;
  if (m_options.box) o.box = m_options.box;
  o.choose_firmware = m_options.choose_firmware;
  CFormatDlg dialog(std::move(o), this);
  connect(&dialog, &CFormatDlg::MapServiceChanged, this, &ZADIZEZIri::ApplyMapService);
  connect(&dialog, &CFormatDlg::LanguageChanged, this, [this] {
    RefreshTexts();
    RefreshToolTips();
  });
  connect(&dialog, &CFormatDlg::AboutRequested, this, [this] { SystemCommand(kSysCommandAbout); });
  if (m_options.tool_box) {
    m_options.tool_box(dialog);
  } else {
    dialog.exec();
  }
  if (dialog.SelectedDrive() != 0) m_toolbox_drive = dialog.SelectedDrive();
  if (dialog.Changed()) AfterCardChanged();
  // A format or an unformat leaves every view of the card stale: the program ends.
  if (dialog.EndsProgram()) close();
}

void ZADIZEZIri::AfterCardChanged() {
  // The map window is set to "ready" here once it exists.
  if (RecordingCurrent()) kv::Stop(m_player);
  m_paused = 1;
  if (m_facade != nullptr) kv::CloseJob(m_facade);
  UpdatePlayImage();
  update();
  EnableControl(kIdOpen, true);
  for (int32_t id : {kIdPlayPause, kIdStop, kIdSnapshot, kIdSave, kIdSlow, kIdFast})
    EnableControl(id, false);
  emit PlayStateChanged();
}

void ZADIZEZIri::ApplyMapService(int32_t service) {
  if (service == m_map_service) return;
  if (!m_settings.Write("GoogleMap", "Select", std::to_string(service)))
    ShowBox(BoxIcon::kWarning, LoadUiString(147), LoadUiString(310));
  // An open map window closes and opens again with the new service.
  SetMapService(service);
  emit MapServiceChanged();
}

std::vector<std::pair<int32_t, QString>> ZADIZEZIri::SystemMenuItems() const {
  return SystemMenuItemsFor(LoadUiString(411));
}

void ZADIZEZIri::SystemCommand(int32_t command) {
  if ((command & ~0xF) == kSysCommandAbout) ShowAboutBox();
}

void ZADIZEZIri::ShowAboutBox() {
  CAboutDlg about(this);
  if (m_options.about_box) {
    m_options.about_box(about);
  } else {
    about.exec();
  }
}

// The window has no caption: a right click on its background opens the system menu.
void ZADIZEZIri::contextMenuEvent(QContextMenuEvent* event) {
  const auto items = SystemMenuItems();
  if (items.empty()) return;
  QMenu menu(this);
  menu.addSeparator();
  for (const auto& [command, text] : items)
    menu.addAction(text)->setData(command);
  if (QAction* chosen = menu.exec(event->globalPos())) SystemCommand(chosen->data().toInt());
}

}  // namespace trackette
