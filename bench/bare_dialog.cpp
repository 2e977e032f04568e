// The yardstick for the tool's start-up: a bare Qt dialog with as many
// widgets as the tool's (a Test button; three rows of a label, an edit
// field, Write and Read), shown at the same size and ended once it has been
// painted, as the tool is with QUORVELA_EXIT_WHEN_SHOWN.
//   bare_dialog                  in Qt's default font
//   bare_dialog --template-font  in the tool's dialog font: "MS Shell Dlg"
//                                8 pt with the tool's substitutions
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QFont>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <cstdio>
#include <cstring>

namespace {

// Ends the dialog after its first paint (queued: its children are painted
// after it, in the same pass).
class EndAfterFirstPaint : public QObject {
public:
    explicit EndAfterFirstPaint(QDialog* dialog) : QObject(dialog) { dialog->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched == parent()) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, parent(), [this] { static_cast<QDialog*>(parent())->accept(); });
        }
        return false;
    }
};

}  // namespace

int main(int argc, char** argv) {
    const bool templateFont = argc == 2 && std::strcmp(argv[1], "--template-font") == 0;
    if (argc > 1 && !templateFont) {
        std::fprintf(stderr, "usage: bare_dialog [--template-font]\n");
        return 2;
    }
    QApplication app(argc, argv);
    QDialog dialog;
    if (templateFont) {
        // As the tool's class library resolves the template's FONT 8, "MS Shell Dlg".
        const QStringList narrow = {"Tahoma", "DejaVu Sans Condensed", "Liberation Sans Narrow", "DejaVu Sans"};
        QFont::insertSubstitutions("MS Shell Dlg", narrow);
        QFont::insertSubstitutions("MS Shell Dlg 2", narrow);
        QFont::insertSubstitutions("Tahoma", {"DejaVu Sans Condensed", "Liberation Sans Narrow", "DejaVu Sans"});
        QFont font("MS Shell Dlg");
        font.setPointSize(8);
        dialog.setFont(font);
    }
    dialog.setWindowTitle("quorvela");
    auto* grid = new QGridLayout(&dialog);
    grid->addWidget(new QPushButton("Test"), 0, 0, 1, 4);
    const char* rows[] = {"Integer", "Double", "String"};
    for (int r = 0; r < 3; ++r) {
        grid->addWidget(new QLabel(rows[r]), r + 1, 0);
        grid->addWidget(new QLineEdit, r + 1, 1);
        grid->addWidget(new QPushButton("Write"), r + 1, 2);
        grid->addWidget(new QPushButton("Read"), r + 1, 3);
    }
    dialog.resize(240, 320);
    new EndAfterFirstPaint(&dialog);
    dialog.show();
    return dialog.exec() == QDialog::Accepted ? 0 : 1;
}
