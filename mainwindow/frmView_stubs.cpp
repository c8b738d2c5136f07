// Placeholders so that the window links while its lists and view are being built; each
// definition goes when the real one lands.
#include "mainwindow/frmView.h"

// ---- commands ----
void frmView::mnuBBSProperty_Click() {}
