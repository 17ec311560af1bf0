#include "app/Startup.h"

#include "about/About.h"
#include "cards/CardPane.h"
#include "cards/Warn.h"
#include "register/RegisterWindow.h"
#include "report/Result.h"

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
