#pragma once

// Step 2's "Download...": the forecast of the download box from NOAA GFS or
// ECMWF open data, with the run that will come, the steps, the requests and
// the size, then a progress bar and Cancel while the window stays live.

#include "forecastdownload.h"

#include <QDialog>

#include <memory>
#include <string>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;

class DownloadDialog : public QDialog {
    Q_OBJECT

public:
    // `base` replaces the servers' address when not empty.
    DownloadDialog(const zef::Zone &box, const std::string &S, const QUrl &base, zef::download::Clock clock,
                   QWidget *parent = nullptr);
    ~DownloadDialog() override;

    // The file written, once the dialog was accepted.
    const QString &downloaded() const { return downloaded_; }

protected:
    void reject() override;

private:
    // A new download for the source and steps chosen, its run looked for.
    void orderChanged();
    void startDownload();
    void showProgress(int stepsDone, int stepsTotal, qint64 bytes);
    void showFailure(const QString &message, const QString &path);
    zef::download::Source source() const;
    zef::download::Steps steps() const;

    zef::Zone box_;
    std::string S_;
    QUrl base_;
    zef::download::Clock clock_;
    std::unique_ptr<zef::download::ForecastDownload> download_;
    bool running_ = false;
    QString downloaded_;

    QRadioButton *gfs_;
    QRadioButton *ecmwf_;
    QCheckBox *everyThreeHours_;
    QLabel *run_;
    QLabel *estimate_;
    QLabel *attribution_;
    QProgressBar *progress_;
    QLabel *status_;
    QPushButton *start_;
    QPushButton *cancel_;
};
