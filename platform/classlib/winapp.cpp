// The application object, its start-up and shutdown, message boxes, icons
// and the module's resources.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <sstream>

#include "classlib/afx_impl.h"
#include "classlib/single_instance.h"

namespace {

CWinApp* g_pCurrentApp = nullptr;
HINSTANCE g_hResource = NULL;

QWidget* MainWindowWidget() {
    if (QWidget* main = afx::MainWindow()) return main;
    return QApplication::activeModalWidget();
}

int ShowMessageBox(LPCTSTR text, UINT type, LPCTSTR caption) {
    if (QApplication::instance() == nullptr) {
        // Nowhere to show it: at least the text is not lost.
        std::fprintf(stderr, "%s: %s\n", qPrintable(afx::ToQString(caption)), qPrintable(afx::ToQString(text)));
        return 0;
    }
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    switch (type & MB_ICONMASK) {
    case MB_ICONHAND: icon = QMessageBox::Critical; break;
    case MB_ICONQUESTION: icon = QMessageBox::Question; break;
    case MB_ICONEXCLAMATION: icon = QMessageBox::Warning; break;
    case MB_ICONASTERISK: icon = QMessageBox::Information; break;
    default: break;
    }
    QMessageBox::StandardButtons buttons;
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: buttons = QMessageBox::Ok | QMessageBox::Cancel; break;
    case MB_ABORTRETRYIGNORE: buttons = QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore; break;
    case MB_YESNOCANCEL: buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel; break;
    case MB_YESNO: buttons = QMessageBox::Yes | QMessageBox::No; break;
    case MB_RETRYCANCEL: buttons = QMessageBox::Retry | QMessageBox::Cancel; break;
    default: buttons = QMessageBox::Ok; break;
    }
    QMessageBox box(icon, afx::ToQString(caption), afx::ToQString(text), buttons, MainWindowWidget());
    switch (box.exec()) {
    case QMessageBox::Ok: return IDOK;
    case QMessageBox::Cancel: return IDCANCEL;
    case QMessageBox::Abort: return IDABORT;
    case QMessageBox::Retry: return IDRETRY;
    case QMessageBox::Ignore: return IDIGNORE;
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    default: return IDCANCEL;
    }
}

std::string ExecutablePath() {
    char buffer[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n > 0) return std::string(buffer, static_cast<std::size_t>(n));
    return {};
}

std::vector<std::string> ProcessArguments() {
    std::vector<std::string> args;
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string arg;
    while (std::getline(in, arg, '\0')) args.push_back(arg);
    if (args.empty()) args.push_back(ExecutablePath());
    return args;
}

// The file name without folder and extension, of the executable or else of
// the name the process was started by.
const QString& ExecutableName() {
    static const QString name = [] {
        std::string path = ExecutablePath();
        if (path.empty()) path = ProcessArguments().front();
        return QFileInfo(QString::fromLocal8Bit(path.c_str())).completeBaseName();
    }();
    return name;
}

// Brings the main window forward; false when there is none.
bool BringMainWindowToFront() {
    QWidget* window = MainWindowWidget();
    if (window == nullptr) return false;
    if (!(window->windowState() & Qt::WindowFullScreen)) window->showNormal();
    window->raise();
    window->activateWindow();
    return true;
}

}  // namespace

// --- modules and icons -------------------------------------------------------

HINSTANCE AfxModuleFromResources(const unsigned char* data, std::size_t size) {
    static std::deque<HINSTANCE__> modules;
    for (HINSTANCE__& m : modules) {
        if (m.data == data && m.size == size) return &m;
    }
    modules.emplace_back();
    modules.back().data = data;
    modules.back().size = size;
    return &modules.back();
}

HINSTANCE AfxGetResourceHandle() { return g_hResource; }
void AfxSetResourceHandle(HINSTANCE hInstResource) { g_hResource = hInstResource; }

const res::Resource* afx::FindModuleResource(HINSTANCE module, WORD type, const res::ResId& name) {
    if (module == NULL || module->data == nullptr) return nullptr;
    if (!module->parsed) {
        module->resources = res::ParseResFile(module->data, module->size);
        module->parsed = true;
        if (!module->resources) std::fprintf(stderr, "%s: the embedded resources are malformed\n", AfxGetProcessName());
    }
    if (!module->resources) return nullptr;
    return res::FindResource(*module->resources, res::ResId::Ordinal(type), name);
}

HICON CWinApp::LoadIcon(UINT nIDResource) const {
    static std::map<std::pair<HINSTANCE, UINT>, std::unique_ptr<HICON__>> loaded;  // shared, never released
    HINSTANCE module = AfxGetResourceHandle();
    const auto key = std::make_pair(module, nIDResource);
    if (auto it = loaded.find(key); it != loaded.end()) return it->second.get();
    if (nIDResource == 0 || nIDResource > 0xFFFF) return NULL;
    const res::Resource* group = afx::FindModuleResource(module, res::RT_GROUP_ICON, res::ResId::Ordinal(static_cast<WORD>(nIDResource)));
    if (group == nullptr) return NULL;
    const auto entries = res::ParseIconGroup(group->data, group->size);
    if (!entries) return NULL;
    auto icon = std::make_unique<HICON__>();
    for (const res::IconGroupEntry& entry : *entries) {
        const res::Resource* r = afx::FindModuleResource(module, res::RT_ICON, res::ResId::Ordinal(entry.iconId));
        if (r == nullptr) continue;
        const auto image = res::DecodeIconImage(r->data, r->size);
        if (!image) continue;
        if (image->png) {
            QImage png = QImage::fromData(r->data, static_cast<int>(r->size), "PNG");
            if (!png.isNull()) icon->images.push_back(png);
            continue;
        }
        if (image->width <= 0 || image->height <= 0 ||
            image->argb.size() != static_cast<std::size_t>(image->width) * static_cast<std::size_t>(image->height))
            continue;
        QImage picture(image->width, image->height, QImage::Format_ARGB32);
        for (int y = 0; y < image->height; ++y) {
            std::memcpy(picture.scanLine(y), image->argb.data() + static_cast<std::size_t>(y) * image->width,
                        static_cast<std::size_t>(image->width) * 4);
        }
        icon->images.push_back(picture);
    }
    if (icon->images.empty()) return NULL;
    HICON h = icon.get();
    loaded.emplace(key, std::move(icon));
    return h;
}

// --- CWinApp -----------------------------------------------------------------

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
END_MESSAGE_MAP()

CWinApp::CWinApp(LPCTSTR lpszAppName)
    : m_pszAppName(NULL), m_pszExeName(NULL), m_pszRegistryKey(NULL), m_pMainWnd(NULL), m_hInstance(NULL),
      m_lpCmdLine(NULL), m_nCmdShow(SW_SHOW) {
    if (lpszAppName != NULL) {
        m_strAppName = lpszAppName;
        m_pszAppName = m_strAppName;
    }
    g_pCurrentApp = this;
}

CWinApp::~CWinApp() {
    if (g_pCurrentApp == this) g_pCurrentApp = nullptr;
}

BOOL CWinApp::InitApplication() { return TRUE; }
BOOL CWinApp::InitInstance() { return TRUE; }

int CWinApp::Run() {
    if (m_pMainWnd != nullptr && afx::IsWindow(m_pMainWnd->m_hWnd) && QApplication::instance() != nullptr)
        QApplication::exec();
    return ExitInstance();
}

int CWinApp::ExitInstance() { return 0; }

void CWinApp::SetRegistryKey(LPCTSTR lpszRegistryKey) {
    m_strRegistryKey = lpszRegistryKey;
    m_pszRegistryKey = lpszRegistryKey != NULL ? static_cast<LPCTSTR>(m_strRegistryKey) : NULL;
}

int CWinApp::DoMessageBox(LPCTSTR lpszPrompt, UINT nType, UINT) {
    if ((nType & MB_ICONMASK) == 0) nType |= MB_ICONEXCLAMATION;
    return ShowMessageBox(lpszPrompt, nType, m_pszAppName != NULL ? m_pszAppName : u"");
}

CWinApp* AfxGetApp() { return g_pCurrentApp; }

int AfxMessageBox(LPCTSTR lpszText, UINT nType, UINT nIDHelp) {
    if (CWinApp* app = AfxGetApp()) return app->DoMessageBox(lpszText, nType, nIDHelp);
    if ((nType & MB_ICONMASK) == 0) nType |= MB_ICONEXCLAMATION;
    return ShowMessageBox(lpszText, nType, u"");
}

const char* AfxGetProcessName() {
    static const std::string name = ExecutableName().toLocal8Bit().toStdString();
    return name.c_str();
}

void AfxSetInstanceDescription(LPCTSTR lpszDescription) {
    SingleInstance::SetDescription(lpszDescription != NULL ? afx::ToQString(lpszDescription).toStdString() : "");
}

// --- start-up and shutdown ---------------------------------------------------------

int AfxWinMain(HINSTANCE hInstance, HINSTANCE, LPTSTR lpCmdLine, int nCmdShow) {
    CWinApp* app = AfxGetApp();
    if (app == nullptr) {
        std::fprintf(stderr, "%s: no application object\n", AfxGetProcessName());
        return -1;
    }
    // Before Qt, which would make (and mend) a runtime folder of its own.
    std::string runtimeFolder;
    if (!UseRuntimeFolder(AfxGetProcessName(), &runtimeFolder)) return 1;

    // The library: the GUI application object lives here, for the run.
    static std::vector<std::string> args = ProcessArguments();
    static std::vector<char*> argv;
    static int argc = 0;
    std::unique_ptr<QApplication> qtApp;
    if (QApplication::instance() == nullptr) {
        argv.clear();
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        argc = static_cast<int>(args.size());
        qtApp = std::make_unique<QApplication>(argc, argv.data());
    }
    app->m_hInstance = hInstance;
    if (AfxGetResourceHandle() == NULL) AfxSetResourceHandle(hInstance);
    app->m_strCmdLine = lpCmdLine;
    app->m_lpCmdLine = const_cast<LPTSTR>(static_cast<LPCTSTR>(app->m_strCmdLine));  // the program only reads it
    app->m_nCmdShow = nCmdShow;

    app->m_strExeName = ExecutableName().toStdU16String().c_str();
    app->m_pszExeName = app->m_strExeName;
    if (app->m_pszAppName == NULL) {
        app->m_strAppName = app->m_strExeName;
        app->m_pszAppName = app->m_strAppName;
    }

    int code = -1;
    if (app->InitApplication()) {
        SingleInstance instance(AfxGetProcessName(), runtimeFolder, ExecutablePath(), BringMainWindowToFront);
        if (instance.Acquire() == SingleInstance::Outcome::OtherBroughtToFront) {
            code = -1;
        } else if (app->InitInstance()) {
            code = app->Run();
        } else {
            if (app->m_pMainWnd != nullptr) app->m_pMainWnd->DestroyWindow();
            code = app->ExitInstance();
        }
    }
    qtApp.reset();
    return code;
}
