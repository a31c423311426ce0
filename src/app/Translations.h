#pragma once
// Qt's own texts (the standard buttons of message boxes, the file dialogs) in the window's
// language, Traditional Chinese, from the distribution's Qt translations.
class QCoreApplication;

namespace plova {

// Installs Qt's zh_TW translations into app once; later calls do nothing. False when they are not
// installed (Qt's English texts then stay).
bool LoadQtTranslations(QCoreApplication& app);

}  // namespace plova
