/*
 * Checks how ThemeManager picks a theme, stores its name, announces a switch and answers colour,
 * font and image look-ups. The first group runs on the shipped themes and compares the manager's
 * style maps with the plist files read directly through the same bundle. The look-up group writes
 * its own small theme to a temporary folder, so each fallback has a known entry that triggers it.
 * The bundle's resource path and the stored "CurrentThemeName" are shared state: both have to be
 * set before a ThemeManager is constructed, because its constructor picks and loads the theme.
 * Tests that redirect the bundle clear the path again for those that follow.
 */
#include "foundation/ThemeManager.h"

#include "platform/Bundle.h"
#include "platform/NotificationCenter.h"
#include "platform/PropertyList.h"
#include "tests/support/TestEnvironment.h"
#include "platform/UserDefaults.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Counts the theme-change notifications while it lives, and what the
// manager held when each one arrived.
class ThemeChangeCounter {
public:
    // Without a manager only the count, object and user info are recorded, which lets a counter be
    // registered before the manager it watches exists.
    explicit ThemeChangeCounter(const ThemeManager* manager = nullptr) : m_manager(manager) {
        NotificationCenter::defaultCenter().addObserver(kThemeManagerShouldChangeTheme, &m_receiver,
                                                        [this](const Notification& n) {
                                                            ++count;
                                                            object = n.object;
                                                            userInfo = n.userInfo;
                                                            // The copies are taken inside the callback because a
                                                            // check after changeTheme returns could not tell
                                                            // whether the styles were replaced before or after
                                                            // the post.
                                                            if (m_manager) {
                                                                nameAtPost = m_manager->currentThemeName();
                                                                colorsAtPost = m_manager->colorStyles();
                                                                imagesAtPost = m_manager->imageStyles();
                                                                fontsAtPost = m_manager->fontStyles();
                                                                folderAtPost = m_manager->imageFolderPath();
                                                            }
                                                        });
    }
    int count = 0;
    QObject* object = nullptr;
    QVariantMap userInfo;
    QString nameAtPost;
    QVariantMap colorsAtPost, imagesAtPost, fontsAtPost;
    QString folderAtPost;

private:
    // Not owned. The manager has to outlive the counter, so the test that passes one declares the
    // manager first.
    const ThemeManager* m_manager;
    // Stands for this counter as the observer. As the last member it is destroyed first, before
    // the fields that the callback writes to.
    QObject m_receiver;
};

// Reads the same key that the tests write to choose a starting theme, so it shows what the manager
// left in storage.
QString storedThemeName() { return UserDefaults::standard().stringForKey("CurrentThemeName"); }

// The path is resolved on every call and so follows the bundle's current resource path.
QString shippedThemeFolder(const QString& name) { return Bundle::main().pathForResource("themes/" + name); }

// A list that cannot be read becomes an empty map. Comparing it with an equally empty style map
// would succeed, so EveryEntryResolvesInBothThemes asserts separately that the loaded lists have
// entries.
QVariantMap shippedList(const QString& theme, const QString& list) {
    const auto value = PropertyList::readFile(shippedThemeFolder(theme) + "/" + list + ".plist");
    return value ? value->toMap() : QVariantMap();
}

}  // namespace

// --- Creation and switching, over the shipped themes ------------------------------

class ThemeManagerSwitching : public ::testing::Test {
protected:
    // As a fixture member it is constructed before the test body, hence before any manager there
    // looks for a stored name.
    TestHome home;
};

TEST_F(ThemeManagerSwitching, FirstStartLoadsAndStoresTheDefaultWithoutNotifying) {
    // Registered before the manager is constructed, otherwise a post from the constructor would go
    // unnoticed.
    ThemeChangeCounter counter;
    ThemeManager manager;
    EXPECT_EQ(manager.currentThemeName(), "BlackTheme");
    EXPECT_EQ(storedThemeName(), "BlackTheme");
    EXPECT_EQ(counter.count, 0);
    EXPECT_EQ(manager.colorStyles(), shippedList("BlackTheme", "color"));
    EXPECT_EQ(manager.imageFolderPath(), shippedThemeFolder("BlackTheme") + "/images");
}

TEST_F(ThemeManagerSwitching, StartsWithTheStoredThemeOrFallsBackWithoutStoringTheUnknownName) {
    struct Case {
        QString stored;
        QString loaded;
    };
    // Stored text counts as a theme name, not as a path. "../themes/WhiteTheme" would lead to an
    // existing folder if it were simply appended to "themes/", yet BlackTheme is expected.
    const Case cases[] = {
        {"WhiteTheme", "WhiteTheme"},
        {"BlackTheme", "BlackTheme"},
        {"PurpleTheme", "BlackTheme"},
        {"../themes/WhiteTheme", "BlackTheme"},
        {"/etc", "BlackTheme"},
    };
    for (const Case& c : cases) {
        // Has to precede the constructor, which is where the stored name is read.
        UserDefaults::standard().setObject(c.stored, "CurrentThemeName");
        ThemeChangeCounter counter;
        ThemeManager manager;
        EXPECT_EQ(manager.currentThemeName(), c.loaded) << c.stored.toStdString();
        // For an unknown name this also proves that the fallback is written back: "PurpleTheme"
        // goes in and "BlackTheme" comes out.
        EXPECT_EQ(storedThemeName(), c.loaded) << c.stored.toStdString();
        EXPECT_EQ(manager.colorStyles(), shippedList(c.loaded, "color")) << c.stored.toStdString();
        EXPECT_EQ(counter.count, 0) << c.stored.toStdString();
    }
}

TEST_F(ThemeManagerSwitching, ChangeThemePostsOncePerRealSwitch) {
    struct Case {
        const char* from;
        QString to;
        bool notify;
        QString current;  // after the call
        int posts;
    };
    // A post depends on the theme finally chosen, not on the name asked for. "NoSuchTheme"
    // resolves to BlackTheme, so from BlackTheme nothing changes and 0 posts follow, while from
    // WhiteTheme it is a switch and gives 1. With notify false the switch still happens and is
    // stored, but silently.
    const Case cases[] = {
        {"BlackTheme", "WhiteTheme", true, "WhiteTheme", 1},
        {"WhiteTheme", "BlackTheme", true, "BlackTheme", 1},
        {"BlackTheme", "WhiteTheme", false, "WhiteTheme", 0},
        {"BlackTheme", "BlackTheme", true, "BlackTheme", 0},   // the current name does nothing
        {"WhiteTheme", "WhiteTheme", true, "WhiteTheme", 0},
        {"BlackTheme", "NoSuchTheme", true, "BlackTheme", 0},  // falls back to the current default
        {"WhiteTheme", "NoSuchTheme", true, "BlackTheme", 1},  // falls back: a real switch
        {"WhiteTheme", "../WhiteTheme", true, "BlackTheme", 1},
        {"WhiteTheme", "", true, "BlackTheme", 1},
    };
    for (const Case& c : cases) {
        const std::string label = std::string(c.from) + " -> " + c.to.toStdString();
        // Puts the manager on the starting theme through storage, without using changeTheme, the
        // method under test.
        UserDefaults::standard().setObject(QString(c.from), "CurrentThemeName");
        ThemeManager manager;
        ASSERT_EQ(manager.currentThemeName(), c.from) << label;
        // Created after the manager, so that only posts caused by changeTheme are counted.
        ThemeChangeCounter counter(&manager);
        manager.changeTheme(c.to, c.notify);
        EXPECT_EQ(manager.currentThemeName(), c.current) << label;
        EXPECT_EQ(storedThemeName(), c.current) << label;
        EXPECT_EQ(counter.count, c.posts) << label;
        EXPECT_EQ(manager.colorStyles(), shippedList(c.current, "color")) << label;
        // With no post the recorded fields still hold their initial values and say nothing about
        // the manager.
        if (c.posts) {
            // Posted with no object and no user info, once all four style properties hold the new theme.
            EXPECT_EQ(counter.object, nullptr) << label;
            EXPECT_TRUE(counter.userInfo.isEmpty()) << label;
            EXPECT_EQ(counter.nameAtPost, c.current) << label;
            EXPECT_EQ(counter.colorsAtPost, shippedList(c.current, "color")) << label;
            EXPECT_EQ(counter.fontsAtPost, shippedList(c.current, "font")) << label;
            EXPECT_EQ(counter.imagesAtPost, shippedList(c.current, "image")) << label;
            EXPECT_EQ(counter.folderAtPost, shippedThemeFolder(c.current) + "/images") << label;
        }
    }
}

TEST_F(ThemeManagerSwitching, SharedInstanceIsOne) {
    // Compares the addresses behind two returned references; equal values in two separate objects
    // would not be enough.
    EXPECT_EQ(&ThemeManager::sharedThemeManager(), &ThemeManager::sharedThemeManager());
}

// --- The shipped themes ---------------------------------------------------------------

TEST(ShippedThemes, EveryEntryResolvesInBothThemes) {
    TestHome home;
    // Accepts six hex digits with an optional two more: "#FF0000" and "#FF000080" match, "#F00"
    // does not.
    const QRegularExpression hex("^#[0-9A-Fa-f]{6}([0-9A-Fa-f]{2})?$");
    for (const QString theme : {"BlackTheme", "WhiteTheme"}) {
        ThemeManager manager;
        // Fixes the screen type, so the outcome does not depend on the machine and the file names
        // are used just as the lists give them.
        manager.setRetinaTest([] { return false; });
        manager.changeTheme(theme, false);
        ASSERT_EQ(manager.currentThemeName(), theme);
        // The loops below would pass without checking anything if a list were empty.
        ASSERT_FALSE(manager.colorStyles().isEmpty());
        ASSERT_FALSE(manager.imageStyles().isEmpty());
        ASSERT_FALSE(manager.fontStyles().isEmpty());

        const QVariantMap colors = manager.colorStyles();
        for (auto it = colors.begin(); it != colors.end(); ++it) {
            // A plain colour is a string, which converts to an empty map, and is then checked as a
            // single value. A control holds a map from state to colour, and each of its states is
            // checked. A control with no states also takes the first path and fails there, since a
            // map has no text.
            const QVariantMap states = it.value().toMap();
            if (states.isEmpty()) {
                EXPECT_TRUE(hex.match(it.value().toString()).hasMatch()) << theme.toStdString() << " " << it.key().toStdString();
                continue;
            }
            for (auto s = states.begin(); s != states.end(); ++s)
                EXPECT_TRUE(hex.match(s.value().toString()).hasMatch()) << it.key().toStdString() << "/" << s.key().toStdString();
        }
        const QVariantMap images = manager.imageStyles();
        for (auto it = images.begin(); it != images.end(); ++it) {
            // A map holds one file per state of a control and needs the look-up by control and
            // state; a plain string is a file name looked up by key alone.
            if (it.value().typeId() == QMetaType::QVariantMap) {
                for (const QString& key : it.value().toMap().keys()) {
                    EXPECT_FALSE(manager.backgroundImageForControlName(it.key(), key).isNull())
                        << theme.toStdString() << " " << it.key().toStdString() << "/" << key.toStdString();
                }
                continue;
            }
            // On a standard screen the manager returns the path without checking that the file
            // exists, so the test has to. The image check after it adds that the file can be
            // decoded.
            EXPECT_TRUE(QFileInfo::exists(manager.imagePathForKey(it.key()))) << it.key().toStdString();
            EXPECT_FALSE(manager.imageForKey(it.key()).isNull()) << theme.toStdString() << " " << it.key().toStdString();
        }
    }
}

// QVariantMap keeps its keys sorted, so the key lists compare equal whatever the order in the
// files. Only the top level is compared, not the states inside a control.
TEST(ShippedThemes, OfferTheSameKeysWithTheirOwnLooks) {
    for (const QString list : {"color", "font", "image"}) {
        EXPECT_EQ(shippedList("BlackTheme", list).keys(), shippedList("WhiteTheme", list).keys()) << list.toStdString();
    }
    TestHome home;
    ThemeManager manager;
    // Kept as a value before the switch, because the same key answers with the other theme's
    // colour afterwards.
    const QColor blackBackground = manager.colorForKey("DownloadBk");
    manager.changeTheme("WhiteTheme", false);
    EXPECT_NE(manager.colorForKey("DownloadBk"), blackBackground);
    EXPECT_GT(manager.colorForKey("DownloadBk").lightness(), blackBackground.lightness());
}

// --- Look-ups, over a theme written by the test ---------------------------------------

class ThemeLookups : public ::testing::Test {
protected:
    // Builds a complete theme on disk, points the bundle at it and only then creates the manager,
    // which loads its lists on construction. In any other order the manager would start from the
    // shipped themes.
    void SetUp() override {
        // The folder has to be called BlackTheme, the name a manager falls back to when no usable
        // one is stored.
        const QString theme = resources.path() + "/themes/BlackTheme";
        ASSERT_TRUE(QDir().mkpath(theme + "/images"));
        // The eight "button" colours differ only in blue, 1 to 8, so a returned colour identifies
        // the state key that was used. "short" and "notText" are present but unusable, unlike a
        // key that is absent.
        PropertyList::writeFile(theme + "/color.plist",
                                QVariantMap{
                                    {"red", "#FF0000"},
                                    {"halfRed", "0xFF000080"},
                                    {"short", "#F00"},
                                    {"notText", QVariantMap{}},
                                    {"button", QVariantMap{
                                                   {"normalTextColor", "#000001"},
                                                   {"hoverTextColor", "#000002"},
                                                   {"pushTextColor", "#000003"},
                                                   {"disableTextColor", "#000004"},
                                                   {"normalBackgroundColor", "#000005"},
                                                   {"hoverBackgroundColor", "#000006"},
                                                   {"pushBackgroundColor", "#000007"},
                                                   {"disableBackgroundColor", "#000008"},
                                               }},
                                    {"sparse", QVariantMap{{"normalTextColor", "#00FF00"}}},
                                });
        // Each entry spoils one part: a size of 0, a font file, a size given as text, or no size.
        // "named" alone has both a family and a usable size.
        PropertyList::writeFile(theme + "/font.plist",
                                QVariantMap{
                                    {"zero", QVariantMap{{"fontPath", ""}, {"fontName", ""}, {"fontSize", 0}}},
                                    {"fileFont", QVariantMap{{"fontPath", "a.ttf"}, {"fontName", ""}, {"fontSize", 14}}},
                                    {"sized", QVariantMap{{"fontName", ""}, {"fontSize", "15.5"}}},
                                    {"named", QVariantMap{{"fontName", "DejaVu Sans"}, {"fontSize", 13}}},
                                    {"noSize", QVariantMap{{"fontName", ""}}},
                                });
        // "gone" is listed but its file is never written. The push state reuses icon.png, the one
        // image with an "@2x" sibling, so look-ups by control can be tested on retina screens too.
        PropertyList::writeFile(theme + "/image.plist",
                                QVariantMap{
                                    {"icon", "icon.png"},
                                    {"solo", "solo.png"},
                                    {"noext", "noext"},
                                    {"gone", "gone.png"},
                                    {"button", QVariantMap{
                                                   {"normalBackgroundImage", "n.png"},
                                                   {"hoverBackgroundImage", "h.png"},
                                                   {"pushBackgroundImage", "icon.png"},
                                                   {"disableBackgroundImage", "d.png"},
                                               }},
                                });
        // Different colours for the two resolutions let one pixel tell which file was loaded.
        writeImage(theme + "/images/icon.png", Qt::red);
        writeImage(theme + "/images/icon@2x.png", Qt::blue);
        writeImage(theme + "/images/solo.png", Qt::green);
        writeImage(theme + "/images/noext", Qt::yellow);
        for (const char* name : {"n.png", "h.png", "d.png"}) writeImage(theme + "/images/" + name, Qt::cyan);
        images = theme + "/images";
        Bundle::main().setResourcePath(resources.path());
        manager = std::make_unique<ThemeManager>();
        // The lambda reads the fixture's field on each call, so a test can change the screen type
        // without building a new manager.
        manager->setRetinaTest([this] { return retina; });
    }
    // Bundle::main() outlives the fixture, so a path left here would send later tests to a deleted
    // temporary folder.
    void TearDown() override { Bundle::main().setResourcePath(QString()); }
    // Returns void because ASSERT_TRUE requires it. A failed save ends only this helper; the
    // caller goes on with the failure recorded.
    static void writeImage(const QString& path, Qt::GlobalColor colour) {
        QImage image(4, 4, QImage::Format_ARGB32);
        image.fill(colour);
        // The format is named explicitly because "noext" has no suffix from which Qt could derive
        // it.
        ASSERT_TRUE(image.save(path, "PNG"));
    }

    TestHome home;
    QTemporaryDir resources;
    QString images;
    bool retina = false;
    // Declared last and so destroyed first, while the retina field its callback reads and the
    // temporary folder still exist.
    std::unique_ptr<ThemeManager> manager;
};

TEST_F(ThemeLookups, Colours) {
    struct Case {
        QString control;  // empty: colorForKey
        QString key;
        QColor colour;
    };
    // Eight digits are read as red, green, blue, alpha: "0xFF000080" gives red 255 and alpha 0x80
    // = 128. White answers everything unusable, including a control asked for as a colour
    // ("button") and a colour asked for as a control ("red").
    const Case cases[] = {
        {"", "red", QColor(255, 0, 0)},
        {"", "halfRed", QColor(255, 0, 0, 128)},
        {"", "short", Qt::white},
        {"", "missing", Qt::white},
        {"", "notText", Qt::white},
        {"", "button", Qt::white},
        {"sparse", "normalTextColor", QColor(0, 255, 0)},
        {"sparse", "hoverTextColor", Qt::white},  // known control without the state key
        {"missing", "normalTextColor", Qt::white},
        {"red", "normalTextColor", Qt::white},
    };
    for (const Case& c : cases) {
        const QColor got = c.control.isEmpty() ? manager->colorForKey(c.key)
                                               : manager->colorForControlName(c.control, c.key);
        // Compares packed 8-bit channels including alpha, so an opaque red would not pass for the
        // half-transparent one.
        EXPECT_EQ(got.rgba(), c.colour.rgba()) << c.control.toStdString() << "/" << c.key.toStdString();
    }
}

TEST_F(ThemeLookups, ShortcutsPassTheirStateKeys) {
    using ColorShortcut = QColor (ThemeManager::*)(const QString&) const;
    // Pairs each shortcut with the blue value of its state. A shortcut that passed the hover key
    // instead of the push key would return 2 where 3 is expected.
    const std::pair<ColorShortcut, int> colours[] = {
        {&ThemeManager::normalTextColorForKey, 1},       {&ThemeManager::hoverTextColorForKey, 2},
        {&ThemeManager::pushTextColorForKey, 3},         {&ThemeManager::disableTextColorForKey, 4},
        {&ThemeManager::normalBackgroundColorForKey, 5}, {&ThemeManager::hoverBackgroundColorForKey, 6},
        {&ThemeManager::pushBackgroundColorForKey, 7},   {&ThemeManager::disableBackgroundColorForKey, 8},
    };
    // The manager is dereferenced first because unique_ptr has no operator for pointers to
    // members.
    for (const auto& [shortcut, blue] : colours) EXPECT_EQ(((*manager).*shortcut)("button"), QColor(0, 0, blue)) << blue;

    using PathShortcut = QString (ThemeManager::*)(const QString&) const;
    using ImageShortcut = QImage (ThemeManager::*)(const QString&) const;
    struct ImageCase {
        PathShortcut path;
        ImageShortcut image;
        const char* file;
    };
    // The retina field is still false here, so the push state resolves to icon.png and not to its
    // double-resolution sibling.
    const ImageCase cases[] = {
        {&ThemeManager::normalBackgroundImagePathForKey, &ThemeManager::normalBackgroundImageForKey, "n.png"},
        {&ThemeManager::hoverBackgroundImagePathForKey, &ThemeManager::hoverBackgroundImageForKey, "h.png"},
        {&ThemeManager::pushBackgroundImagePathForKey, &ThemeManager::pushBackgroundImageForKey, "icon.png"},
        {&ThemeManager::disableBackgroundImagePathForKey, &ThemeManager::disableBackgroundImageForKey, "d.png"},
    };
    for (const ImageCase& c : cases) {
        EXPECT_EQ(((*manager).*c.path)("button"), images + "/" + c.file) << c.file;
        EXPECT_FALSE(((*manager).*c.image)("button").isNull()) << c.file;
        EXPECT_TRUE(((*manager).*c.path)("missing").isEmpty()) << c.file;
        EXPECT_TRUE(((*manager).*c.image)("missing").isNull()) << c.file;
    }
}

TEST_F(ThemeLookups, Fonts) {
    const QFont system = QApplication::font();
    struct Case {
        QString key;
        qreal size;
        QString family;  // empty: the system font's
    };
    // Size and family fall back separately: "sized" keeps 15.5, converted from text, although its
    // family is blank. A font file makes the whole entry fall back, so "fileFont" gives 12 and not
    // its listed 14. A size of 0 counts as absent.
    const Case cases[] = {
        {"missing", 12, ""},
        {"zero", 12, ""},
        {"fileFont", 12, ""},  // font files are not loaded
        {"sized", 15.5, ""},
        {"noSize", 12, ""},
        {"named", 13, "DejaVu Sans"},
    };
    for (const Case& c : cases) {
        const QFont font = manager->fontForKey(c.key);
        EXPECT_DOUBLE_EQ(font.pointSizeF(), c.size) << c.key.toStdString();
        EXPECT_EQ(font.family(), c.family.isEmpty() ? system.family() : c.family) << c.key.toStdString();
    }
}

TEST_F(ThemeLookups, ImagePathsPreferTheDoubleResolutionFileOnRetinaScreens) {
    struct Case {
        bool retina;
        QString key;
        QString path;  // relative to the images folder; empty: none
    };
    const Case cases[] = {
        {true, "icon", "icon@2x.png"},
        {false, "icon", "icon.png"},
        {true, "solo", "solo.png"},
        {true, "noext", "noext"},      // the candidate "noext@2x." does not exist
        {false, "gone", "gone.png"},   // standard screens do not check the file
        {true, "gone", "gone.png"},
        {true, "missing", ""},
    };
    for (const Case& c : cases) {
        // Takes effect at once through the callback installed in SetUp.
        retina = c.retina;
        const QString expected = c.path.isEmpty() ? QString() : images + "/" + c.path;
        EXPECT_EQ(manager->imagePathForKey(c.key), expected) << c.key.toStdString() << " retina " << c.retina;
    }
    retina = true;
    // The look-up by control and state follows the same rule, here on the icon.png listed for the
    // push state.
    EXPECT_EQ(manager->backgroundImagePathForControlName("button", "pushBackgroundImage"), images + "/icon@2x.png");
    EXPECT_EQ(manager->imageForKey("icon").pixelColor(0, 0), QColor(Qt::blue));
    // A path was returned for this key above, but with no file behind it the image is null.
    EXPECT_TRUE(manager->imageForKey("gone").isNull());
}

TEST_F(ThemeLookups, ImagesAreReadAgainOnEveryCall) {
    EXPECT_EQ(manager->imageForKey("solo").pixelColor(0, 0), QColor(Qt::green));
    // Overwrites the same path with another colour; an image kept from the first call would still
    // be green.
    writeImage(images + "/solo.png", Qt::magenta);
    EXPECT_EQ(manager->imageForKey("solo").pixelColor(0, 0), QColor(Qt::magenta));
}

TEST_F(ThemeLookups, AMissingListOrImagesFolderAffectsOnlyItsOwnLookups) {
    QFile::remove(resources.path() + "/themes/BlackTheme/font.plist");
    QDir(images).removeRecursively();
    // The fixture's manager loaded its lists before the files were removed, so a second one is
    // needed to meet the reduced theme.
    ThemeManager reloaded;
    EXPECT_EQ(reloaded.colorForKey("red"), QColor(255, 0, 0));
    // The entry asked for 15.5, so 12 shows that the lost font list leads to the default.
    EXPECT_DOUBLE_EQ(reloaded.fontForKey("sized").pointSizeF(), 12);
    EXPECT_TRUE(reloaded.imageFolderPath().isEmpty());
    // Without an images folder there is no path at all, although the key is still listed and a
    // standard screen does not check files.
    EXPECT_TRUE(reloaded.imagePathForKey("icon").isEmpty());
    EXPECT_TRUE(reloaded.imageForKey("icon").isNull());
}

TEST(ThemeManagerWithoutThemes, EveryLookupAnswersItsFallback) {
    TestHome home;
    QTemporaryDir empty;
    Bundle::main().setResourcePath(empty.path());
    ThemeManager manager;
    // Cleared right after construction, so the checks below show what the manager loaded then. If
    // it consulted the bundle again, it would find the shipped themes instead of the fallbacks.
    Bundle::main().setResourcePath(QString());
    // The default name is kept even though no folder of that name was found.
    EXPECT_EQ(manager.currentThemeName(), "BlackTheme");
    EXPECT_TRUE(manager.colorStyles().isEmpty());
    EXPECT_TRUE(manager.fontStyles().isEmpty());
    EXPECT_TRUE(manager.imageStyles().isEmpty());
    EXPECT_TRUE(manager.imageFolderPath().isEmpty());
    EXPECT_EQ(manager.colorForKey("DownloadBk"), QColor(Qt::white));
    EXPECT_DOUBLE_EQ(manager.fontForKey("MainWindowLogin").pointSizeF(), 12);
    EXPECT_TRUE(manager.imagePathForKey("History").isEmpty());
    EXPECT_TRUE(manager.imageForKey("History").isNull());
}
