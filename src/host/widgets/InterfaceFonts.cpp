#include "host/widgets/InterfaceFonts.h"

#include <QFontDatabase>
#include <QStringList>

namespace kavro {

int loadInterfaceFonts()
{
    int loaded = 0;
    for (const char* face : { "Light", "Regular", "Medium", "Bold" }) {
        if (QFontDatabase::addApplicationFont(
                QStringLiteral(":/fonts/Roboto-%1.ttf").arg(QLatin1String(face)))
            >= 0) {
            ++loaded;
        }
    }
    return loaded;
}

QFont interfaceFont()
{
    QFont font(QStringLiteral("Roboto"));
    // Chinese text falls back to Noto Sans CJK where it is installed (Linux, and Wine, which sees the
    // host's fonts), else to the Chinese interface font that every Windows installation has.
    font.setFamilies(QStringList { QStringLiteral("Roboto"), QStringLiteral("Noto Sans CJK SC"),
        QStringLiteral("Noto Sans CJK"), QStringLiteral("Microsoft YaHei UI"),
        QStringLiteral("Microsoft YaHei") });
    font.setWeight(QFont::Normal);
    return font;
}

QFont pageHeadingFont(QFont base)
{
    base.setPixelSize(14);
    base.setWeight(QFont::Medium);
    return base;
}

} // namespace kavro
