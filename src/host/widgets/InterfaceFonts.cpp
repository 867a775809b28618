#include "host/widgets/InterfaceFonts.h"

#include <QFontDatabase>
#include <QStringList>

namespace kavro {

int loadInterfaceFonts()
{
    int loaded = 0;
    for (const char* face : {"Light", "Regular", "Medium", "Bold"}) {
        if (QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/Roboto-%1.ttf").arg(QLatin1String(face))) >= 0) {
            ++loaded;
        }
    }
    return loaded;
}

QFont interfaceFont()
{
    QFont font(QStringLiteral("Roboto"));
    font.setFamilies(QStringList{QStringLiteral("Roboto"), QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans CJK")});
    font.setWeight(QFont::Normal);
    return font;
}

} // namespace kavro
