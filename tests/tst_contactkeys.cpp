#include "core/keys/contactkeys.h"

#include <QTest>

using namespace Qt::StringLiterals;

// The keys of phone numbers, e-mail addresses and web addresses, row by row against the key
// expected (empty: the part holds none).
class TestContactKeys : public QObject {
    Q_OBJECT
private slots:
    void phone_data() {
        QTest::addColumn<QString>("part");
        QTest::addColumn<QString>("region");
        QTest::addColumn<QString>("key");
        const QString cn = QStringLiteral("CN");
        QTest::newRow("cn mobile") << u"13800138000"_s << cn << u"+8613800138000"_s;
        QTest::newRow("cn with code and dashes")
            << u"+86 138-0013-8000"_s << cn << u"+8613800138000"_s;
        QTest::newRow("cn international prefix 00")
            << u"008613800138000"_s << cn << u"+8613800138000"_s;
        QTest::newRow("cn full-width digits")
            << u"１３８００１３８０００"_s << cn << u"+8613800138000"_s;
        QTest::newRow("cn landline trunk 0") << u"(010) 6552 9988"_s << cn << u"+861065529988"_s;
        QTest::newRow("us notation") << u"+1 (650) 253-0000"_s << cn << u"+16502530000"_s;
        QTest::newRow("us region dots") << u"650.253.0000"_s << u"US"_s << u"+16502530000"_s;
        QTest::newRow("de trunk 0") << u"030 123456"_s << u"DE"_s << u"+4930123456"_s;
        QTest::newRow("uk") << u"+44 20 7031 3000"_s << cn << u"+442070313000"_s;
        QTest::newRow("too short") << u"1380013"_s << cn << QString();
        QTest::newRow("invalid prefix") << u"12345678901"_s << cn << QString();
        QTest::newRow("letters") << u"张三"_s << cn << QString();
        QTest::newRow("empty") << QString() << cn << QString();
        QTest::newRow("ascii without a digit") << u"abc-def"_s << cn << QString();
        // A text read before under another region (kept keys are the region's own).
        QTest::newRow("cn mobile, us region") << u"13800138000"_s << u"US"_s << QString();
        QTest::newRow("us number, cn region") << u"2025550100"_s << cn << u"+862025550100"_s;
        QTest::newRow("us number, us region") << u"2025550100"_s << u"US"_s << u"+12025550100"_s;
        QTest::newRow("us full-width digits")
            << u"(２０２) 555-0１00"_s << u"US"_s << u"+12025550100"_s;
    }
    void phone() {
        QFETCH(QString, part);
        QFETCH(QString, region);
        QFETCH(QString, key);
        QCOMPARE(PhoneKey(part, region), key);
    }

    void email_data() {
        QTest::addColumn<QString>("part");
        QTest::addColumn<bool>("plus");
        QTest::addColumn<bool>("gmail");
        QTest::addColumn<QString>("key");
        QTest::newRow("domain case")
            << u"Zhang.San@EXAMPLE.com"_s << false << false << u"Zhang.San@example.com"_s;
        QTest::newRow("angle brackets")
            << u"张三 <zs@Example.COM>"_s << false << false << u"zs@example.com"_s;
        QTest::newRow("quotes") << u"\"zs@example.com\""_s << false << false << u"zs@example.com"_s;
        QTest::newRow("idn") << u"用户@例子.中国"_s << false << false
                             << u"用户@xn--fsqu00a.xn--fiqs8s"_s;
        QTest::newRow("idn already ascii")
            << u"a@xn--fsqu00a.xn--fiqs8s"_s << false << false << u"a@xn--fsqu00a.xn--fiqs8s"_s;
        QTest::newRow("plus kept") << u"a+news@x.org"_s << false << false << u"a+news@x.org"_s;
        QTest::newRow("plus dropped") << u"a+news@x.org"_s << true << false << u"a@x.org"_s;
        QTest::newRow("gmail dots") << u"z.san@gmail.com"_s << false << true << u"zsan@gmail.com"_s;
        QTest::newRow("googlemail")
            << u"z.san+x@GoogleMail.com"_s << true << true << u"zsan@gmail.com"_s;
        QTest::newRow("gmail rule other domain")
            << u"z.san@mail.com"_s << false << true << u"z.san@mail.com"_s;
        QTest::newRow("first of two") << u"a@x.org, b@y.org"_s << false << false << u"a@x.org"_s;
        QTest::newRow("no domain dot") << u"a@localhost"_s << false << false << QString();
        QTest::newRow("none") << u"张三,13800138000"_s << false << false << QString();
        QTest::newRow("hyphens 3-4 in domain")
            << u"Zs@Ab--Cd.COM"_s << false << false << u"Zs@ab--cd.com"_s;
        QTest::newRow("ace domain upper")
            << u"zs@XN--FSQU00A.XN--FIQS8S"_s << false << false << u"zs@xn--fsqu00a.xn--fiqs8s"_s;
        QTest::newRow("bad ace domain") << u"zs@xn--zz.org"_s << false << false << QString();
        QTest::newRow("domain leading hyphen")
            << u"zs@-X.org"_s << false << false << u"zs@-x.org"_s;
        QTest::newRow("long label") << u"zs@"_s + QString(64, u'B') + u".org"_s << false << false
                                    << u"zs@"_s + QString(64, u'b') + u".org"_s;
        QTest::newRow("gmail upper") << u"z.s@GMAIL.COM"_s << false << true << u"zs@gmail.com"_s;
        QTest::newRow("gmail full-width")
            << u"z.s@Ｇmail.com"_s << false << true << u"zs@gmail.com"_s;
        QTest::newRow("underscore domain")
            << u"z.s@A_b.org"_s << false << false << u"z.s@a_b.org"_s;
        QTest::newRow("latin idn")
            << u"z.s@Bücher.DE"_s << false << false << u"z.s@xn--bcher-kva.de"_s;
        QTest::newRow("idn twice")
            << u"用户@例子.中国"_s << false << false << u"用户@xn--fsqu00a.xn--fiqs8s"_s;
    }
    void email() {
        QFETCH(QString, part);
        QFETCH(bool, plus);
        QFETCH(bool, gmail);
        QFETCH(QString, key);
        QCOMPARE(EmailKey(part, plus, gmail), key);
    }

    void url_data() {
        QTest::addColumn<QString>("part");
        QTest::addColumn<int>("rules"); // 1 www, 2 slash, 4 scheme
        QTest::addColumn<QString>("key");
        QTest::newRow("default port fragment")
            << u"https://Example.com:443/a#top"_s << 0 << u"https://example.com/a"_s;
        QTest::newRow("plain") << u"https://example.com/a"_s << 0 << u"https://example.com/a"_s;
        QTest::newRow("empty path") << u"HTTP://EXAMPLE.COM"_s << 0 << u"http://example.com/"_s;
        QTest::newRow("other port kept")
            << u"http://example.com:8080/"_s << 0 << u"http://example.com:8080/"_s;
        QTest::newRow("userinfo") << u"ftp://user:pw@Files.example.com:21/x"_s << 0
                                  << u"ftp://user:pw@files.example.com/x"_s;
        QTest::newRow("ipv6") << u"http://[2001:DB8::1]:80/"_s << 0 << u"http://[2001:db8::1]/"_s;
        QTest::newRow("unreserved escape decoded")
            << u"http://x.org/%7Euser/%61"_s << 0 << u"http://x.org/~user/a"_s;
        QTest::newRow("reserved escape upper")
            << u"http://x.org/a%2fb?q=%3d"_s << 0 << u"http://x.org/a%2Fb?q=%3D"_s;
        QTest::newRow("non-ascii path") << u"http://x.org/中"_s << 0 << u"http://x.org/%E4%B8%AD"_s;
        QTest::newRow("idn host") << u"http://例子.中国/"_s << 0
                                  << u"http://xn--fsqu00a.xn--fiqs8s/"_s;
        QTest::newRow("path case kept") << u"http://x.org/A?B=C"_s << 0 << u"http://x.org/A?B=C"_s;
        QTest::newRow("in text") << u"见 <https://x.org/a> 页"_s << 0 << u"https://x.org/a"_s;
        QTest::newRow("www kept") << u"http://www.x.org/"_s << 0 << u"http://www.x.org/"_s;
        QTest::newRow("www dropped") << u"http://www.x.org/"_s << 1 << u"http://x.org/"_s;
        QTest::newRow("slash dropped") << u"http://x.org/a/"_s << 2 << u"http://x.org/a"_s;
        QTest::newRow("slash root") << u"http://x.org/"_s << 2 << u"http://x.org"_s;
        QTest::newRow("scheme one") << u"https://x.org/a"_s << 4 << u"http://x.org/a"_s;
        QTest::newRow("scheme and port") << u"https://x.org:443/"_s << 4 << u"http://x.org/"_s;
        QTest::newRow("no scheme") << u"www.x.org/a"_s << 0 << QString();
        QTest::newRow("host hyphens 3-4")
            << u"http://WWW.Ab--Cd.ORG/"_s << 3 << u"http://ab--cd.org"_s;
        QTest::newRow("host bad ace") << u"http://xn--zz.org/"_s << 0 << QString();
        QTest::newRow("host ace upper")
            << u"http://XN--FSQU00A.XN--FIQS8S/"_s << 0 << u"http://xn--fsqu00a.xn--fiqs8s/"_s;
        QTest::newRow("host long label")
            << u"http://"_s + QString(64, u'b') + u".org/"_s << 0 << QString();
        QTest::newRow("escapes in query and userinfo") << u"http://u%41:p%2f@x.org/%7e?%41=%c3%a9"_s
                                                       << 0 << u"http://uA:p%2F@x.org/~?A=%C3%A9"_s;
    }

    // The ASCII form of domains: those UTS #46 only lowers, and those ICU must look at.
    void domain_data() {
        QTest::addColumn<QString>("domain");
        QTest::addColumn<QString>("ascii");
        QTest::newRow("upper") << u"EXAMPLE.Com"_s << u"example.com"_s;
        QTest::newRow("ace") << u"xn--fsqu00a.xn--fiqs8s"_s << u"xn--fsqu00a.xn--fiqs8s"_s;
        QTest::newRow("ace upper") << u"XN--FSQU00A.Com"_s << u"xn--fsqu00a.com"_s;
        QTest::newRow("bad ace") << u"xn--zz.com"_s << QString();
        QTest::newRow("empty ace") << u"xn--.com"_s << QString();
        QTest::newRow("leading hyphen") << u"-Abc.com"_s << u"-abc.com"_s;
        QTest::newRow("trailing hyphen") << u"abc-.com"_s << u"abc-.com"_s;
        QTest::newRow("hyphens 3-4") << u"ab--CD.com"_s << u"ab--cd.com"_s;
        QTest::newRow("hyphens elsewhere") << u"a-b--c.com"_s << u"a-b--c.com"_s;
        QTest::newRow("label of 63")
            << QString(63, u'A') + u".com"_s << QString(63, u'a') + u".com"_s;
        QTest::newRow("label of 64")
            << QString(64, u'B') + u".COM"_s << QString(64, u'b') + u".com"_s;
        QTest::newRow("chinese") << u"例子.中国"_s << u"xn--fsqu00a.xn--fiqs8s"_s;
        QTest::newRow("latin") << u"Bücher.de"_s << u"xn--bcher-kva.de"_s;
        QTest::newRow("underscore") << u"A_b.com"_s << u"a_b.com"_s;
        QTest::newRow("full-width") << u"ＥＸＡＭＰＬＥ.com"_s << u"example.com"_s;
        QTest::newRow("empty label") << u"a..B"_s << u"a..b"_s;
        QTest::newRow("trailing dot") << u"Example.com."_s << u"example.com."_s;
        QTest::newRow("one label") << u"X"_s << u"x"_s;
        QTest::newRow("empty") << QString() << QString();
    }
    void domain() {
        QFETCH(QString, domain);
        QFETCH(QString, ascii);
        QCOMPARE(DomainToAscii(domain), ascii);
        QCOMPARE(DomainToAscii(domain), ascii); // once more, as kept
    }
    // The answers for domains that need IDNA are kept up to a bound and then dropped together:
    // keys stay the same on both sides of it.
    void domainsPastTheKeptOnes() {
        constexpr int kKept = 4096; // as the key code keeps
        QStringList keys;
        for (int round = 0; round < 2; ++round) {
            for (int i = 0; i <= kKept + 1; ++i) {
                const QString key = EmailKey(u"a@例子%1.中国"_s.arg(i), false, false);
                if (round == 0)
                    keys << key;
                else
                    QCOMPARE(key, keys[i]);
            }
        }
        QCOMPARE(EmailKey(u"a@例子.中国"_s, false, false), u"a@xn--fsqu00a.xn--fiqs8s"_s);
        QVERIFY(keys[0].endsWith(u".xn--fiqs8s"_s) && keys[0] != keys[kKept + 1]);
    }

    void url() {
        QFETCH(QString, part);
        QFETCH(int, rules);
        QFETCH(QString, key);
        QCOMPARE(UrlKey(part, rules & 1, rules & 2, rules & 4), key);
    }
};

QTEST_APPLESS_MAIN(TestContactKeys)
#include "tst_contactkeys.moc"
