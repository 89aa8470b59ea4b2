#pragma once

// Step 2's "Request by e-mail...": the Saildocs request for the download
// box, for a sailor whose only link is mail by satellite or radio; the GRIB
// file that comes back is chosen with Choose.

#include "zone.h"

#include <QDialog>

class EmailRequestDialog : public QDialog {
    Q_OBJECT

public:
    explicit EmailRequestDialog(const zef::Zone &box, QWidget *parent = nullptr);
};
