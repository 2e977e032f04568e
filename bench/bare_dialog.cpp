// The yardstick for the tool's start-up: a bare Qt dialog with as many
// widgets as the tool's (a Test button; three rows of a label, an edit
// field, Write and Read), shown at the same size and ended as soon as it
// is up, as the tool is with QUORVELA_EXIT_WHEN_SHOWN.
#include <QApplication>
#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QDialog dialog;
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
    dialog.show();
    QTimer::singleShot(0, &dialog, &QDialog::accept);
    return dialog.exec() == QDialog::Accepted ? 0 : 1;
}
