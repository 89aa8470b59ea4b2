#pragma once

// The bases of the tests that run in a folder of their own, as their
// lifecycle: FolderTest gives every test a fresh temporary folder and
// leaves the current folder and PATH as they were; WindowTest adds the
// working folder with its temp/, made the current folder, and the window
// shown on it. A test class with more to do before or after each test
// overrides init() and cleanup() and calls openWindow()/closeWindow() (or
// enterTemporaryFolder()/leaveTemporaryFolder()) in them.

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

class FolderTest : public QObject {
    Q_OBJECT

protected slots:
    virtual void init() { enterTemporaryFolder(); }
    virtual void cleanup() { leaveTemporaryFolder(); }

protected:
    void enterTemporaryFolder()
    {
        originalPath = qgetenv("PATH");
        originalFolder = QDir::currentPath();
        tmp = std::make_unique<QTemporaryDir>();
        QVERIFY(tmp->isValid());
        root = zef::toPath(tmp->path().toStdString());
    }

    void leaveTemporaryFolder()
    {
        QDir::setCurrent(originalFolder);
        qputenv("PATH", originalPath);
        // Windows keeps a folder while a file dialog watches it or a program
        // started from it runs; both end soon after the window.
        if (tmp)
            QTRY_VERIFY(tmp->remove());
        tmp.reset();
    }

    // The programs of `folder` found before any other of the same name.
    void putFirstOnPath(const QString &folder) { qputenv("PATH", testutil::pathWithFirst(folder, originalPath)); }

    QByteArray originalPath;
    QString originalFolder;
    std::unique_ptr<QTemporaryDir> tmp;
    std::filesystem::path root; // the temporary folder
};

class WindowTest : public FolderTest {
    Q_OBJECT

protected slots:
    void init() override { openWindow(); }
    void cleanup() override { closeWindow(); }

protected:
    // The folders, then the window on them. `workName` is the working
    // folder's name below the temporary folder.
    void openWindow(const std::filesystem::path &workName = "work")
    {
        enterTemporaryFolder();
        work = root / workName;
        std::filesystem::create_directories(work / "temp");
        QVERIFY(QDir::setCurrent(testutil::shown(work)));
        form = std::make_unique<TForm1>();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    }

    void closeWindow()
    {
        form.reset();
        leaveTemporaryFolder();
    }

    std::filesystem::path work; // the working folder S
    std::unique_ptr<TForm1> form;
};
