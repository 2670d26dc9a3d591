// The object names of the window's controls, menu commands and dialogs, in
// one place: the controls get their names from here and the tests find them
// through here. The names are kept as the layout gives them; scripts and
// tests that drive the window rely on them.
#pragma once

#include <QString>

namespace vorna3::ui::names {

// ---- The main window (Form1) ----

inline constexpr char kForm1[] = "Form1";

// File menu.
inline constexpr char kMnuFile[] = "MnuFile";
inline constexpr char kMenuFileOpen[] = "MenuFileOpen";          // "Open Kissfile"
inline constexpr char kMnuOpenServerlog[] = "MnuOpenServerlog";  // "Open Serverlog"
inline constexpr char kMnuOpenRecent[] = "MnuOpenRecent";
inline constexpr char kMnuClearRecent[] = "MnuClearRecent";  // in Open Recent
inline constexpr char kMnuConnectServer[] = "MnuConnectServer";
inline constexpr char kMnuConnectSerial[] = "MnuConnectSerial";
inline constexpr char kMnuDisconnect[] = "MnuDisconnect";
inline constexpr char kMenuFileExit[] = "MenuFileExit";
inline constexpr char kMnuStationSettings[] = "MnuStationSettings";  // "Settings…"
// TLM File menu.
inline constexpr char kMnuSettings[] = "MnuSettings";
inline constexpr char kWriteCSVFile[] = "WriteCSVFile";
inline constexpr char kWriteTLMFile[] = "WriteTLMFile";
// Archive menu.
inline constexpr char kMnuArchive[] = "MnuArchive";
inline constexpr char kMnuArchiveImport[] = "MnuArchiveImport";  // "Import Files…"
inline constexpr char kMnuArchiveShow[] = "MnuArchiveShow";      // "Show Archive…"
inline constexpr char kMnuArchiveOff[] = "MnuArchiveOff";        // said when ARCHIVE=NO
// Info.
inline constexpr char kMnuInfo[] = "MnuInfo";

// The tab control and what its pages hold besides the channel panels.
inline constexpr char kSSTab1[] = "SSTab1";
inline constexpr char kText3[] = "Text3";  // hex dump
inline constexpr char kList2[] = "List2";  // frame log

// The "Telemetry #1" page: the three channel panels, the reception time and
// the text message with its caption.
inline constexpr char kFrame2[] = "Frame2";
inline constexpr char kFrame3[] = "Frame3";
inline constexpr char kFrame4[] = "Frame4";
inline constexpr char kLabel1[] = "Label1";  // reception time
inline constexpr char kLabel4[] = "Label4";  // text message
inline constexpr char kLabel5[] = "Label5";  // its caption
// Per channel: the option button, the value field and the unit label.
inline QString Option1(int channel) {
  return QStringLiteral("Option1_") + QString::number(channel);
}
inline QString Text1(int channel) {
  return QStringLiteral("Text1_") + QString::number(channel);
}
inline QString Label2(int channel) {
  return QStringLiteral("Label2_") + QString::number(channel);
}

// A value field's context menu: the limits of its channel.
inline constexpr char kSetLimits[] = "SetLimits";
inline constexpr char kClearLimits[] = "ClearLimits";
// The "Limits" tab: what limits.ini gave, and the crossings of a live pass.
inline constexpr char kLimitsPage[] = "LimitsPage";
inline constexpr char kLimitsSource[] = "LimitsSource";
inline constexpr char kLimitList[] = "LimitList";

// The chart frame, the chart and "B".
inline constexpr char kFrame1[] = "Frame1";
inline constexpr char kMSChart1[] = "MSChart1";
inline constexpr char kCheck1[] = "Check1";
// The chart's context menu.
inline constexpr char kSaveChartPng[] = "SaveChartPng";
inline constexpr char kSaveChartSvg[] = "SaveChartSvg";
inline constexpr char kCopyValues[] = "CopyValues";
inline constexpr char kExportHistoryCsv[] = "ExportHistoryCsv";
inline constexpr char kShowWholeHistory[] = "ShowWholeHistory";

// The bottom bar: "S", the status line, the sample counter, the scroll bar.
inline constexpr char kCommand1[] = "Command1";
inline constexpr char kText4[] = "Text4";
inline constexpr char kText2[] = "Text2";
inline constexpr char kHScroll1[] = "HScroll1";

// Kept right of the visible area: the frame-type list, the file list and the
// census button.
inline constexpr char kList1[] = "List1";
inline constexpr char kList3[] = "List3";
inline constexpr char kCommand2[] = "Command2";

// ---- The archive window ----

namespace archive {
inline constexpr char kWindow[] = "ArchiveWindow";
inline constexpr char kPasses[] = "ArchivePasses";  // the pass list
inline constexpr char kTrend[] = "ArchiveTrend";    // the trend chart
// The channel choosers, one per slot of the chart.
inline QString Channel(int slot) {
  return QStringLiteral("ArchiveChannel") + QString::number(slot + 1);
}
inline constexpr char kRange[] = "ArchiveRange";  // whole mission, last 30 days, ...
inline constexpr char kFrom[] = "ArchiveFrom";    // the span in view, and typed
inline constexpr char kTo[] = "ArchiveTo";
inline constexpr char kStatus[] = "ArchiveStatus";
// The trend chart's context menu.
inline constexpr char kSavePng[] = "TrendSavePng";
inline constexpr char kSaveSvg[] = "TrendSaveSvg";
inline constexpr char kExportCsv[] = "TrendExportCsv";
inline constexpr char kShowRange[] = "TrendShowRange";
// The import's progress dialog.
inline constexpr char kImportProgress[] = "ImportProgress";
}  // namespace archive

// ---- The Info dialog ----

namespace info {
inline constexpr char kInfo[] = "Info";
inline constexpr char kLabel1[] = "Label1";    // the program's name
inline constexpr char kLabel2[] = "Label2";    // version and date
inline constexpr char kLabel3[] = "Label3";    // authors
inline constexpr char kLabel4[] = "Label4";    // homepage
inline constexpr char kLabel5[] = "Label5";    // e-mail address
inline constexpr char kLabel6[] = "Label6";    // "Homepage:"
inline constexpr char kLabel7[] = "Label7";    // "e-mail:"
inline constexpr char kLabel8[] = "Label8";    // the call sign
inline constexpr char kLabel10[] = "Label10";  // copyright
inline constexpr char kLabel11[] = "Label11";  // disclaimer
inline constexpr char kFrame1[] = "Frame1";
inline constexpr char kImage1[] = "Image1";
}  // namespace info

// ---- The "Set Limits…" dialog ----

namespace limits {
inline constexpr char kDialog[] = "LimitsDialog";
inline constexpr char kRedLow[] = "LimitRedLow";
inline constexpr char kYellowLow[] = "LimitYellowLow";
inline constexpr char kYellowHigh[] = "LimitYellowHigh";
inline constexpr char kRedHigh[] = "LimitRedHigh";
inline constexpr char kProblem[] = "LimitProblem";  // why the limits typed cannot be taken
}  // namespace limits

// ---- The live connection dialogs ----

namespace live {
inline constexpr char kHost[] = "LiveHost";
inline constexpr char kPort[] = "LivePort";
inline constexpr char kDevice[] = "LiveDevice";
inline constexpr char kBaud[] = "LiveBaud";
}  // namespace live

// ---- The settings dialog ----

inline constexpr char kSettingsDialog[] = "SettingsDialog";
inline constexpr char kSettingsStation[] = "SettingsStation";
inline constexpr char kSettingsLocation[] = "SettingsLocation";
inline constexpr char kSettingsNoradId[] = "SettingsNoradId";
inline constexpr char kSettingsForwardUrls[] = "SettingsForwardUrls";
inline constexpr char kSettingsArchiveUrl[] = "SettingsArchiveUrl";
inline constexpr char kSettingsCaptureDir[] = "SettingsCaptureDir";
inline constexpr char kSettingsPassGap[] = "SettingsPassGap";
inline constexpr char kSettingsArchive[] = "SettingsArchive";
inline constexpr char kSettingsImageDir[] = "SettingsImageDir";
inline constexpr char kSettingsScreenshot[] = "SettingsScreenshot";
inline constexpr char kSettingsProblem[] = "SettingsProblem";

}  // namespace vorna3::ui::names
