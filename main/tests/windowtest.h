#pragma once

// The base of the window tests that run over a working folder of their own:
// every test starts from a fresh temporary folder holding the working folder
// and its temp/, made the current folder, with the window shown, and ends
// with the window closed, the folder gone, and the current folder and PATH
// as they were.

#include "paths.h"
#include "testutil.h"
#include "tform1.h"

#include <QByteArray>
#include <QDir>
#include <QObject>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>
#include <memory>

class WindowTest : public QObject {
    Q_OBJECT

protected:
    // From init(): the folders, then the window on them. `workName` is the
    // working folder's name below the temporary folder.
    void openWindow(const std::filesystem::path &workName = "work")
    {
        originalPath = qgetenv("PATH");
        originalFolder = QDir::currentPath();
        tmp = std::make_unique<QTemporaryDir>();
        QVERIFY(tmp->isValid());
        root = zef::toPath(tmp->path().toStdString());
        work = root / workName;
        std::filesystem::create_directories(work / "temp");
        QVERIFY(QDir::setCurrent(testutil::shown(work)));
        form = std::make_unique<TForm1>();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    }

    // The programs of `folder` found before any other of the same name.
    void putFirstOnPath(const QString &folder) { qputenv("PATH", testutil::pathWithFirst(folder, originalPath)); }

    // From cleanup().
    void closeWindow()
    {
        form.reset();
        QDir::setCurrent(originalFolder);
        qputenv("PATH", originalPath);
        // Windows keeps a folder while a file dialog watches it or a program
        // started from it runs; both end soon after the window.
        if (tmp)
            QTRY_VERIFY(tmp->remove());
        tmp.reset();
    }

    QByteArray originalPath;
    QString originalFolder;
    std::unique_ptr<QTemporaryDir> tmp;
    std::filesystem::path root; // the temporary folder
    std::filesystem::path work; // the working folder S
    std::unique_ptr<TForm1> form;
};
