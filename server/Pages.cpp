/*
 * Builds the server's HTML pages as strings. Each public page goes through page(), which wraps a
 * body in a shared document skeleton with inline styles and escapes the title. The body is
 * inserted as it is, so each caller escapes the values it puts there, as confirmFormPage does for
 * the ticket and messagePage for its title and text.
 */
#include "Pages.h"

namespace kserver {

std::string escapeHtml(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    // Works byte by byte. Bytes of UTF-8 multi-byte sequences are all 0x80 or above and pass
    // unchanged. Escaping both quote characters lets the result sit inside an attribute value
    // quoted either way.
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

static std::string page(const std::string& title, const std::string& body)
{
    return "<!DOCTYPE html>\n<html lang=\"zh-CN\"><head><meta charset=\"utf-8\">"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
           "<title>"
        + escapeHtml(title)
        + "</title>"
          "<style>body{font-family:sans-serif;max-width:36em;margin:2em auto;padding:0 1em;line-height:1.5}"
          "button{background:#4caf50;color:#fff;border:0;padding:.6em 2em;font-size:1.1em;border-radius:4px}"
          "input{font-size:1em;padding:.3em}code{background:#f5f5f5;padding:0 .2em}</style></head><body>"
        + body + "</body></html>\n";
}

std::string helpPage()
{
    return page("Kavro提词器 帮助",
        "<h1>Kavro提词器 帮助</h1>"
        "<p>Kavro提词器在屏幕最上层滚动显示讲稿，录屏、共享屏幕和直播时不会被录入。</p>"
        "<h2>登录</h2>"
        "<p>本地开发服务器支持两种登录方式：</p><ul>"
        "<li>手机号登录：输入手机号并点击“发送验证码”，验证码显示在服务器的控制台中。</li>"
        "<li>微信扫码登录：用手机扫描二维码，或在浏览器中打开二维码中的地址，点击“确认登录”。</li></ul>"
        "<h2>笔记</h2><p>在主窗口中新建、编辑和删除笔记，修改会自动保存到服务器。</p>"
        "<h2>提词器</h2><p>在编辑器顶部点击“打开”打开提词器窗口。默认快捷键：Ctrl+Space 播放/暂停。"
        "快捷键可在设置中修改。</p>");
}

std::string confirmFormPage(const std::string& ticket)
{
    // The form posts the ticket in a hidden field, and the typed name as `name`, to
    // /weixin/confirm. The maxlength attribute is applied only by the browser.
    return page("确认登录 Kavro提词器",
        "<h1>确认登录 Kavro提词器</h1>"
        "<p>这是本地开发服务器的扫码登录确认页。确认后，正在显示此二维码的 Kavro提词器 "
        "将以下面的用户名登录。</p>"
        "<form method=\"post\" action=\"/weixin/confirm\">"
        "<input type=\"hidden\" name=\"ticket\" value=\""
            + escapeHtml(ticket)
            + "\">"
              "<p><label>用户名 <input name=\"name\" value=\"微信用户\" maxlength=\"32\" "
              "required></label></p>"
              "<p><button type=\"submit\">确认登录</button></p></form>");
}

std::string messagePage(const std::string& title, const std::string& text)
{
    // Both the heading and the text are escaped here, so callers pass plain text.
    return page(title, "<h1>" + escapeHtml(title) + "</h1><p>" + escapeHtml(text) + "</p>");
}

} // namespace kserver
