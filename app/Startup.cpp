/*
 * Builds the main window first because the others take it as their parent; deleting it deletes
 * them too, so the remaining global pointers only need clearing.
 */
#include "app/Startup.h"

#include "gui/main/AboutDialog.h"
#include "gui/main/MainWindow.h"
#include "gui/main/ContradictionDialog.h"
#include "gui/register/RegisterWindow.h"
#include "gui/report/ReportWindow.h"

void CreateWindows()
{
    FrmCard = new TFrmCard;
    FrmWarn = new TFrmWarn(FrmCard);
    FrmRes = new TFrmRes(FrmCard);
    FrmAbout = new TFrmAbout(FrmCard);
}

void DestroyWindows()
{
    delete FrmCard; // owns the others
    FrmCard = nullptr;
    FrmRegister = nullptr; // made when first opened
    FrmWarn = nullptr;
    FrmRes = nullptr;
    FrmAbout = nullptr;
}
