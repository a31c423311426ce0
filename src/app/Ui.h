#pragma once
// The window's texts: Ui::tr("分割來源檔案") in the program's Chinese, translated by Qt's
// catalogue (translations/plova_en.ts, kept up to date by lupdate). One context for the whole
// window, so that a text moved between files keeps its translation.
#include <QCoreApplication>

namespace plova {

struct Ui {
  Q_DECLARE_TR_FUNCTIONS(Ui)
};

}  // namespace plova
