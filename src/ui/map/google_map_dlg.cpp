/*
 * Runs the map window: a web view that loads a local page, and a bar below it showing speed,
 * distance and a dock button. The page reaches the dialog through a channel object registered as
 * "external". The JS2C_ methods answer with the route, built from the current group of the
 * MapDataSource, and with the frame and recording indexes. The dialog pushes its values object to
 * the page with trkPush once PageReady has marked the page ready, and queues function calls and
 * event markers until then. A chosen route point becomes SeekRequested, while closing, Escape and
 * double clicks only emit requests to the owner.
 */
#include "ui/map/google_map_dlg.h"

#include <QCloseEvent>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <charconv>
#include <cmath>
#include <string>

#include "common/trace.h"
#include "ui/skin/button_table.h"
#include "ui/skin/skin_button.h"
#include "ui/texts/ui_strings.h"

// Resources of a static library are registered by hand.
static void InitMapResources() {
  // The qrc page loaded in the constructor depends on these two resource sets, so they are
  // registered before the load on every construction.
  Q_INIT_RESOURCE(map_page);
  Q_INIT_RESOURCE(leaflet);
}

namespace trackette {
namespace {

// The most recordings one route takes.
constexpr int32_t kMaxRouteRecordings = 255;

// Update treats any view address that does not start with qrc: as having left this page.
const char kPageUrl[] = "qrc:/map/map_page.html";

// The page's console and its navigation: errors are kept, and the page never leaves our map.
class MapWebPage : public QWebEnginePage {
 public:
  MapWebPage(QWebEngineProfile* profile, CGoogleMapDlg* dialog, QObject* parent)
      : QWebEnginePage(profile, parent), m_dialog(dialog) {}

 protected:
  // Every console message is traced. Only error-level messages reach the dialog, with their source
  // and line added, for example "x is not defined (qrc:/map/map_page.html:12)".
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                int line, const QString& source) override {
    Trace("CGoogleMapDlg::Console %d %s (%s:%d)\n", static_cast<int>(level),
          message.toUtf8().constData(), source.toUtf8().constData(), line);
    if (level == ErrorMessageLevel)
      m_dialog->NotePageError(QStringLiteral("%1 (%2:%3)").arg(message, source).arg(line));
  }

  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool main_frame) override {
    // Links of the page (the tile attribution) would take the window away from the map.
    if (type == NavigationTypeLinkClicked) return false;
    return QWebEnginePage::acceptNavigationRequest(url, type, main_frame);
  }

 private:
  CGoogleMapDlg* m_dialog;
};

// NaN and infinity become 0, so only finite numbers enter the values sent to the page.
double Finite(double v) {
  return std::isfinite(v) ? v : 0.0;
}

}  // namespace

// The values start from the service's start point and the given show-info and language. With
// browser false no view is made: m_view stays null, the page methods return early, and a stretch
// takes its place.
CGoogleMapDlg::CGoogleMapDlg(const MapService& service, int32_t show_info, uint16_t language,
                             MapDataSource* source, bool browser, QWidget* parent)
    : QWidget(parent), m_service(service), m_source(source) {
  InitMapResources();
  setObjectName(QStringLiteral("mapWindow"));
  setWindowTitle(LoadUiString(service.name_text));
  m_values.map_showInfo = show_info;
  m_values.m_language = language;
  m_values.start_lat = service.start_lat;
  m_values.start_lng = service.start_lng;

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  if (browser) {
    // A profile of its own that keeps nothing on disk.
    auto* profile = new QWebEngineProfile(this);
    m_view = new QWebEngineView(this);
    // The page is parented to the view and the channel to the page, so both go with the view; the
    // profile is a child of the dialog.
    auto* page = new MapWebPage(profile, this, m_view);
    // The local page may fetch remote tiles, and error pages are off, so a failed load does not
    // replace the map.
    page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
    page->settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    m_channel = new QWebChannel(page);
    m_channel_object = new MapChannel(this);
    m_channel->registerObject(QStringLiteral("external"), m_channel_object);
    page->setWebChannel(m_channel);
    m_view->setPage(page);
    m_view->setContextMenuPolicy(Qt::NoContextMenu);
    layout->addWidget(m_view, 1);
    m_view->load(QUrl(QString::fromLatin1(kPageUrl)));
  } else {
    layout->addStretch(1);
  }

  auto* bar = new QWidget(this);
  bar->setObjectName(QStringLiteral("mapBar"));
  bar->setFixedHeight(kMapBarHeight);
  bar->setAutoFillBackground(true);
  QPalette pal = bar->palette();
  pal.setColor(QPalette::Window, QColor(32, 32, 32));
  pal.setColor(QPalette::WindowText, QColor(230, 230, 230));
  bar->setPalette(pal);
  auto* bar_layout = new QHBoxLayout(bar);
  bar_layout->setContentsMargins(6, 0, 2, 0);
  m_bar = new QLabel(bar);
  m_bar->setObjectName(QStringLiteral("mapBarText"));
  bar_layout->addWidget(m_bar, 1);
  m_dock = new SkinButton(kIdDockMap, bar);
  if (const ButtonBitmap* row = FindButtonBitmap(kIdDockMap)) m_dock->SetBitmap(row->bitmap);
  m_dock->setToolTip(LoadUiString(474));
  bar_layout->addWidget(m_dock, 0, Qt::AlignVCenter);
  connect(m_dock, &QAbstractButton::clicked, this, &CGoogleMapDlg::DockRequested);
  // Both the bar and its label are filtered, so a left double click on either of them emits
  // DockRequested.
  bar->installEventFilter(this);
  m_bar->installEventFilter(this);
  layout->addWidget(bar);

  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  // The Escape shortcut works with focus anywhere inside this window, the web view included.
  escape->setContext(Qt::WidgetWithChildrenShortcut);
  connect(escape, &QShortcut::activated, this, &CGoogleMapDlg::CloseRequested);
  // Fills the bar before any fix arrives, with speed 0 and the distance of an empty route.
  UpdateBar();
}

CGoogleMapDlg::~CGoogleMapDlg() {
  // The page goes before its profile.
  delete m_view;
  m_view = nullptr;
}

QWebEnginePage* CGoogleMapDlg::Page() const {
  return m_view != nullptr ? m_view->page() : nullptr;
}

QString CGoogleMapDlg::PageAddress() const {
  return m_view != nullptr ? m_view->url().toString() : QString();
}

// Only plain identifiers are accepted, because the name is spliced into the script. Before the
// page is ready, each name is queued once, and PageReady runs the queue in order. The script calls
// the name only if the page defines it as a function.
void CGoogleMapDlg::CallJsFunction(const QString& name) {
  static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
  if (!identifier.match(name).hasMatch()) return;
  if (m_view == nullptr) return;
  if (!m_page_ready) {
    if (!m_pending_calls.contains(name)) m_pending_calls.push_back(name);
    return;
  }
  m_view->page()->runJavaScript(
      QStringLiteral("if (typeof %1 === 'function') %1('5+Math.sin(9)');").arg(name));
}

// The "ready" status is what lets a paused or stopped map follow fixes again in Update.
void CGoogleMapDlg::Reset() {
  m_values.map_x = 0;
  m_values.map_y = 0;
  m_values.map_speed = 0;
  m_values.map_direction = 0;
  m_values.map_valid = 1;
  m_values.map_status = "ready";
  Push();
}

void CGoogleMapDlg::Pause() {
  m_values.map_status = "pause";
  Push();
}

void CGoogleMapDlg::Stop() {
  m_values.map_status = "stop";
  Push();
}

void CGoogleMapDlg::SetMark() {
  m_values.map_status = "setmark";
  Push();
}

// If the view has left the qrc page, a reopen is requested and the fix is dropped. A valid fix
// stores longitude as x and latitude as y. An invalid one keeps the last position but marks it
// invalid.
void CGoogleMapDlg::Update(uint32_t frame, bool valid, double latitude, double longitude,
                           double speed, double course, int32_t show_info) {
  const QString address = PageAddress();
  if (!address.isEmpty() && !address.startsWith(QStringLiteral("qrc:"))) {
    emit ReopenRequested();
    return;
  }
  m_values.map_showInfo = show_info;
  m_values.map_valid = valid ? 1 : 0;
  if (valid) {
    m_values.map_x = Finite(longitude);
    m_values.map_y = Finite(latitude);
    m_values.map_speed = Finite(speed);
    m_values.map_direction = Finite(course);
    m_frame = frame;
    RecomputeJpgNum(frame);
  }
  // The first Update after SetMark discards its coordinates: the position is zeroed and the status
  // goes back to "ready".
  if (m_values.map_status == "setmark") {
    m_values.map_x = 0;
    m_values.map_y = 0;
    m_values.map_speed = 0;
    m_values.map_direction = 0;
    m_values.map_valid = 1;
    m_values.map_status = "ready";
  } else if (m_values.map_status != "pause" && m_values.map_status != "stop") {
    // A paused or stopped map stays frozen: fixes of frames shown before the pause may still be
    // on their way. The window's "ready" lets it move again.
    m_values.map_status = "running";
  }
  Push();
}

// Counts the recordings from the route start to the current one. For route start 10 and counter
// 12, m_recMidindx is 2, counts holds the frame count of recording 10, and GroupFrameNumber gets
// (counts, 1, frame). With no route, or a counter of 0 or less, the number is 0.
void CGoogleMapDlg::RecomputeJpgNum(uint32_t frame) {
  const int32_t counter = m_source != nullptr ? m_source->CurrentRecordingCounter() : 0;
  if (m_route_first < 0 || counter <= 0) {
    m_values.map_jpg_num = 0;
    return;
  }
  m_values.m_recMidindx = counter - m_route_first;
  std::vector<uint32_t> counts;
  for (int32_t i = 0; i + 1 < m_values.m_recMidindx; ++i)
    counts.push_back(m_source->RecordingFrameCount(m_route_first + i));
  m_values.map_jpg_num =
      static_cast<int32_t>(GroupFrameNumber(counts, m_values.m_recMidindx - 1, frame));
}

// Rebuilds the route from the current group on every call. If there is no source or no group, the
// route stays empty. At most kMaxRouteRecordings recordings are read, each with its fixes and
// frame count. m_recMidindx changes only for a positive counter. The frame number is then
// recomputed from the last frame seen.
void CGoogleMapDlg::BuildRoute() {
  QElapsedTimer took;
  took.start();
  m_route = MapRoute();
  int32_t first = -1;
  int32_t count = 0;
  if (m_source == nullptr || !m_source->CurrentGroup(&first, &count) || first < 0) {
    UpdateBar();
    return;
  }
  m_route_first = first;
  const int32_t counter = m_source->CurrentRecordingCounter();
  if (counter > 0) m_values.m_recMidindx = counter - first;
  std::vector<RouteRecording> recordings;
  for (int32_t i = 0; i < std::min(count, kMaxRouteRecordings); ++i) {
    RouteRecording r;
    r.fixes = m_source->RecordingFixes(first + i);
    r.frame_count = m_source->RecordingFrameCount(first + i);
    recordings.push_back(std::move(r));
  }
  m_route = BuildMapRoute(recordings, m_values.m_recMidindx);
  RecomputeJpgNum(m_frame);
  UpdateBar();
  Trace("CGoogleMapDlg::BuildRoute %d points in %lld ms\n", static_cast<int>(m_route.points.size()),
        static_cast<long long>(took.elapsed()));
}

// Rebuilds the route on each call and returns the flattened numbers one by one.
QVariantList CGoogleMapDlg::JS2C_GetGPSData() {
  BuildRoute();
  QVariantList out;
  const std::vector<double> flat = FlattenRoute(m_route);
  out.reserve(static_cast<qsizetype>(flat.size()));
  for (double v : flat)
    out.push_back(v);
  return out;
}

QString CGoogleMapDlg::JS2C_GetGPSDataText() {
  BuildRoute();
  // The same numbers as one text: a long route crosses the channel as one string, not as tens of
  // thousands of values. Each number in its shortest form that reads back exactly.
  const std::vector<double> flat = FlattenRoute(m_route);
  std::string text;
  // Twelve bytes per number is only a starting reservation; the string grows as needed.
  text.reserve(flat.size() * 12);
  char buffer[32];
  for (size_t i = 0; i < flat.size(); ++i) {
    if (i > 0) text.push_back(',');
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof(buffer), flat[i]);
    // If to_chars fails, nothing is written for that number, leaving an empty field between its
    // commas.
    text.append(buffer, ec == std::errc() ? end : buffer);
  }
  return QString::fromStdString(text);
}

QString CGoogleMapDlg::JS2C_GetJpgNum() const {
  return QString::number(m_values.map_jpg_num);
}

// Refreshes m_recMidindx when both the counter and the route start are known; otherwise it returns
// the last stored value.
QString CGoogleMapDlg::JS2C_GetrecMidindx() {
  const int32_t counter = m_source != nullptr ? m_source->CurrentRecordingCounter() : 0;
  if (counter > 0 && m_route_first >= 0) m_values.m_recMidindx = counter - m_route_first;
  return QString::number(m_values.m_recMidindx);
}

void CGoogleMapDlg::DebugView(const QString& text) {
  Trace("CGoogleMapDlg::DebugView %s\n", text.left(400).toUtf8().constData());
}

// The page's start-up settings: the tile source, plus the values object parsed back from
// ValuesJson, so it has the same keys that trkPush sends.
QVariantMap CGoogleMapDlg::PageConfig() const {
  QVariantMap config;
  config[QStringLiteral("tileUrl")] = QString::fromStdString(m_service.tile_url);
  config[QStringLiteral("attribution")] = QString::fromStdString(m_service.attribution);
  config[QStringLiteral("subdomains")] = QString::fromStdString(m_service.subdomains);
  config[QStringLiteral("maxZoom")] = m_service.max_zoom;
  config[QStringLiteral("zoom")] = m_service.zoom;
  config[QStringLiteral("gcj02")] = m_service.gcj02;
  config[QStringLiteral("values")] =
      QJsonDocument::fromJson(ValuesJson().toUtf8()).object().toVariantMap();
  return config;
}

// The values are pushed first, then the queued calls are replayed; they run now because the ready
// flag is already set. The latest marker script runs last. The list is copied before clearing, so
// the replay reads a stable list.
void CGoogleMapDlg::PageReady() {
  m_page_ready = true;
  Push();
  const QStringList calls = m_pending_calls;
  m_pending_calls.clear();
  for (const QString& name : calls)
    CallJsFunction(name);
  if (!m_pending_markers.isEmpty()) m_view->page()->runJavaScript(m_pending_markers);
  m_pending_markers.clear();
}

void CGoogleMapDlg::SeekToRoutePoint(int index) {
  // Out-of-range indexes, or having no route, are ignored.
  if (index < 0 || static_cast<size_t>(index) >= m_route.points.size() || m_route_first < 0) return;
  const RoutePoint& p = m_route.points[static_cast<size_t>(index)];
  // The point's recording offset is added to the route start. For example, start 10 with a point
  // in recording 2 at frame 150 gives SeekRequested(12, 150).
  emit SeekRequested(m_route_first + p.recording, p.recording_frame);
}

void CGoogleMapDlg::SetEventMarkers(const std::vector<MapEventMarker>& markers) {
  // The markers are kept even without a view. Points with non-finite coordinates are skipped.
  // Before the page is ready only the latest script is kept, and it replaces any earlier one.
  m_event_markers = markers;
  if (m_view == nullptr) return;
  QJsonArray list;
  for (const MapEventMarker& m : markers) {
    if (!std::isfinite(m.latitude) || !std::isfinite(m.longitude)) continue;
    QJsonObject o;
    o[QStringLiteral("lat")] = m.latitude;
    o[QStringLiteral("lng")] = m.longitude;
    o[QStringLiteral("text")] = QString::fromStdString(m.text);
    list.push_back(o);
  }
  const QString json = QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact));
  const QString script = QStringLiteral("trkSetEventMarkers(%1);").arg(json);
  if (m_page_ready) {
    m_view->page()->runJavaScript(script);
  } else {
    m_pending_markers = script;
  }
}

QString CGoogleMapDlg::ValuesJson() const {
  const MapPageValues& v = m_values;
  QJsonObject o;
  o[QStringLiteral("map_showInfo")] = v.map_showInfo;
  o[QStringLiteral("map_valid")] = v.map_valid;
  o[QStringLiteral("map_x")] = v.map_x;
  o[QStringLiteral("map_y")] = v.map_y;
  o[QStringLiteral("map_speed")] = v.map_speed;
  o[QStringLiteral("map_direction")] = v.map_direction;
  o[QStringLiteral("map_jpg_num")] = v.map_jpg_num;
  o[QStringLiteral("map_status")] = QString::fromStdString(v.map_status);
  o[QStringLiteral("m_language")] = v.m_language;
  o[QStringLiteral("start_lat")] = v.start_lat;
  o[QStringLiteral("start_lng")] = v.start_lng;
  o[QStringLiteral("flag_draw")] = v.flag_draw;
  o[QStringLiteral("m_recMidindx")] = v.m_recMidindx;
  // Compact JSON gives identical text for identical values, which the comparison in Push relies
  // on.
  return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// The bar is updated even with no page. The script runs only when the JSON text differs from the
// last one pushed.
void CGoogleMapDlg::Push() {
  UpdateBar();
  if (m_view == nullptr || !m_page_ready) return;
  // Every shown frame brings the fix of its second: the page hears of changes only.
  const QString json = ValuesJson();
  if (json == m_pushed) return;
  m_pushed = json;
  m_view->page()->runJavaScript(QStringLiteral("trkPush(%1);").arg(json));
}

QString CGoogleMapDlg::BarText() const {
  return m_bar->text();
}

void CGoogleMapDlg::UpdateBar() {
  // The distance up to the current group frame, in kilometres, shown with 2 decimals (1234.5 m
  // gives "1.23"). The speed is shown with 1 decimal.
  const double km = RouteDistanceTo(m_route, static_cast<uint32_t>(m_values.map_jpg_num)) / 1000.0;
  m_bar->setText(QStringLiteral("%1    %2")
                     .arg(LoadUiString(472).arg(m_values.map_speed, 0, 'f', 1),
                          LoadUiString(473).arg(km, 0, 'f', 2)));
}

void CGoogleMapDlg::closeEvent(QCloseEvent* event) {
  // The main window owns the map window and ends it.
  event->ignore();
  emit CloseRequested();
}

void CGoogleMapDlg::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    emit CloseRequested();
    return;
  }
  QWidget::keyPressEvent(event);
}

void CGoogleMapDlg::mouseDoubleClickEvent(QMouseEvent* event) {
  // A left double click on the window itself asks to dock, the same as the bar.
  if (event->button() == Qt::LeftButton) emit DockRequested();
}

bool CGoogleMapDlg::eventFilter(QObject* watched, QEvent* event) {
  // Left double clicks on the bar and its label are consumed as a dock request; all other events
  // pass on.
  if (event->type() == QEvent::MouseButtonDblClick &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    emit DockRequested();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace trackette
