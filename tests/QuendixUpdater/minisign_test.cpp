/*
 * Runs the updater's minisign parsing and verification against keys and signatures that the real
 * minisign program makes, and its trusted comment rules against fixed tables. The fixture tests
 * share two key pairs and one block of content: they sign that content, parse the signature file,
 * then ask whether the key vouches for the signature and whether the content matches it. The
 * trusted comment tests fill in a default MinisignSignature by hand, so they need neither keys nor
 * the program.
 */
#include "minisign_tool.h"
#include "scratch_directory.h"

#include <QuendixUpdater/trust/content_verifier.h>
#include <QuendixUpdater/trust/minisign_key.h>
#include <QuendixUpdater/trust/minisign_signature.h>

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace quendix::testing {
namespace {

// One key pair and one signed file for the whole suite: minisign is a process per call.
class MinisignTest : public ::testing::Test {
protected:
    // gtest calls this once before the fixture's first test. The objects are plain pointers
    // because they belong to no single test; TearDownTestSuite deletes them.
    static void SetUpTestSuite()
    {
        key = new MinisignTool;
        otherKey = new MinisignTool;
        files = new QTemporaryDir;
        content = new QByteArray(patternBytes(300'000, 's'));
    }
    static void TearDownTestSuite()
    {
        delete key;
        delete otherKey;
        delete files;
        delete content;
    }
    // A fatal failure here keeps the test body from running, so when minisign cannot make a key
    // each test reports the tool's own error instead of a confusing parse failure.
    void SetUp() override
    {
        ASSERT_FALSE(key->publicKeyLine().isEmpty()) << key->error().toStdString();
        ASSERT_FALSE(otherKey->publicKeyLine().isEmpty()) << otherKey->error().toStdString();
    }

    // Writes the file anew on each call, so the signature made from it is over the bytes of
    // *content.
    static QString signedFile()
    {
        const QString path = files->filePath(QStringLiteral("Quendix.exe"));
        writeFile(path, *content);
        return path;
    }
    static MinisignSignature parsed(const QByteArray& signatureFile)
    {
        // ASSERT_TRUE would not compile in a function that returns a value. The failure is
        // recorded and a default signature returned, so the test carries on to its other checks.
        const std::optional<MinisignSignature> signature = MinisignSignature::parse(signatureFile);
        EXPECT_TRUE(signature.has_value()) << signatureFile.toStdString();
        return signature.value_or(MinisignSignature{});
    }
    static MinisignPublicKey publicKey(const MinisignTool& tool)
    {
        return MinisignPublicKey::parse(tool.publicKeyLine()).value_or(MinisignPublicKey{});
    }
    // Fed in uneven pieces, as a download delivers them.
    static bool contentHolds(const MinisignTool& keyTool, const MinisignSignature& signature,
                             const QByteArray& data)
    {
        ContentVerifier verifier(publicKey(keyTool), signature);
        // The 300,000 bytes go in as 38 pieces of 7,777 and a last one of 4,474; std::min keeps
        // that last piece within the data, as sliced() requires.
        for (qsizetype offset = 0; offset < data.size(); offset += 7'777)
            verifier.update(QByteArrayView(data).sliced(
                offset, std::min<qsizetype>(7'777, data.size() - offset)));
        return verifier.holds(data);
    }

    static inline MinisignTool* key = nullptr;
    static inline MinisignTool* otherKey = nullptr;
    static inline QTemporaryDir* files = nullptr;
    static inline QByteArray* content = nullptr;
};

TEST_F(MinisignTest, PublicKeyLinesParseOnlyWhenExact)
{
    const QString line = key->publicKeyLine();
    EXPECT_TRUE(MinisignPublicKey::parse(line).has_value());
    EXPECT_TRUE(
        MinisignPublicKey::parse(QStringLiteral("  ") + line + QStringLiteral("\n")).has_value());
    // Each entry breaks one thing: nothing at all, one character short, four too many, a comment
    // line instead of a key, and a changed second character. The last keeps the length and the
    // base64 alphabet intact, so only the algorithm check can refuse it.
    const QString broken[] = {
        QString(), line.left(55), line + QStringLiteral("AAAA"),
        QStringLiteral("untrusted comment: x"),
        QStringLiteral("R") + line.mid(1).replace(0, 1, u'X')};  // algorithm no longer "Ed"
    for (const QString& text : broken)
        EXPECT_FALSE(MinisignPublicKey::parse(text).has_value()) << text.toStdString();
}

TEST_F(MinisignTest, BothFormsOfTheRealToolHoldForTheirContentOnly)
{
    // minisign signs the content itself in its legacy form and a hash of the content in the
    // prehashed one, so both ways of checking are exercised.
    for (const bool legacy : {false, true}) {
        SCOPED_TRACE(legacy ? "legacy" : "prehashed");
        const MinisignSignature signature = parsed(
            key->signature(signedFile(), QStringLiteral("path:releases/1.5/Quendix.exe"), legacy));
        EXPECT_EQ(signature.form,
                  legacy ? MinisignSignature::Form::Legacy : MinisignSignature::Form::Prehashed);
        EXPECT_TRUE(signature.isVouchedForBy(publicKey(*key)));
        EXPECT_TRUE(contentHolds(*key, signature, *content));

        // Writing to the copy detaches it, so the shared content stays intact. The flipped bit
        // lies in the 20th piece, which begins at offset 147,763, well away from either end.
        QByteArray tampered = *content;
        tampered[150'000] = static_cast<char>(tampered[150'000] ^ 1);
        EXPECT_FALSE(contentHolds(*key, signature, tampered));
        EXPECT_FALSE(contentHolds(*key, signature, content->left(content->size() - 1)));
    }
}

TEST_F(MinisignTest, ASignatureUnderAnotherKeyIsNotBelieved)
{
    const MinisignSignature signature =
        parsed(otherKey->signature(signedFile(), QStringLiteral("path:a")));
    EXPECT_NE(signature.keyId, publicKey(*key).keyId);
    EXPECT_FALSE(signature.isVouchedForBy(publicKey(*key)));

    // The same key id in front of another key's signature: the global signature still fails.
    MinisignSignature forged = signature;
    // With the key ids now equal, a check that stopped at comparing ids would accept this
    // signature.
    forged.keyId = publicKey(*key).keyId;
    EXPECT_FALSE(forged.isVouchedForBy(publicKey(*key)));
}

TEST_F(MinisignTest, ATamperedTrustedCommentBreaksTheGlobalSignature)
{
    const QByteArray original =
        key->signature(signedFile(), QStringLiteral("path:releases/1.2/Quendix.exe"));
    ASSERT_TRUE(parsed(original).isVouchedForBy(publicKey(*key)));
    QByteArray tampered = original;
    tampered.replace("path:releases/1.2/", "path:releases/1.5/");
    // Guards against a replacement that found nothing, which would leave the original and make the
    // checks below meaningless.
    ASSERT_NE(tampered, original);

    const MinisignSignature signature = parsed(tampered);
    // The changed comment still parses and names the new path, so the refusal on the next check
    // comes from the global signature, which covers the trusted comment.
    EXPECT_TRUE(signature.namesPath(u"releases/1.5/Quendix.exe"));
    EXPECT_FALSE(signature.isVouchedForBy(publicKey(*key)));
}

TEST_F(MinisignTest, SignatureFilesParseWithEitherLineEndAndNothingElse)
{
    const QByteArray lf = key->signature(signedFile(), QStringLiteral("path:a"));
    QByteArray crlf = lf;
    crlf.replace("\n", "\r\n");
    EXPECT_TRUE(parsed(crlf).isVouchedForBy(publicKey(*key)));
    // The tool accepts stray CRs before the trusted comment's line end, and so must we.
    QByteArray strayCr = lf;
    strayCr.replace("path:a\n", "path:a\r\r\n");
    EXPECT_EQ(parsed(strayCr).trustedComment, "path:a");
    EXPECT_TRUE(parsed(strayCr).isVouchedForBy(publicKey(*key)));
    EXPECT_TRUE(MinisignSignature::parse(lf.trimmed()).has_value());  // without the final line end

    // The pieces are the untrusted comment, the signature, the trusted comment and the global
    // signature, then an empty one after the final line feed.
    const QList<QByteArray> lines = lf.split('\n');
    // Cutting four characters removes one whole base64 group, so the signature line still decodes,
    // but to 72 bytes instead of 74. In the last entry the word "path" keeps the replacement from
    // also matching inside "untrusted comment:" on the first line.
    const QByteArray broken[] = {
        QByteArray(),
        lf + "extra line\n",
        lines[0] + '\n' + lines[1] + '\n' + lines[3] + '\n',  // no trusted comment
        lines[0] + '\n' + lines[1].left(lines[1].size() - 4) + '\n' + lines[2] + '\n' + lines[3] +
            '\n',
        QByteArray(lf).replace("untrusted comment:", "untrusted remark:"),
        QByteArray(lf).replace("trusted comment: path", "trusted-comment: path"),
    };
    for (const QByteArray& file : broken)
        EXPECT_FALSE(MinisignSignature::parse(file).has_value()) << file.toStdString();
}

TEST(MinisignTrustedComment, NamesAPathOnlyAsAWholeField)
{
    // A field ends at a space, a tab or the end of the comment. Both a longer value
    // ("data/a.txt.old") and a longer field name ("xpath:") must therefore fail to match.
    const std::tuple<const char*, const char*, bool> cases[] = {
        {"path:releases/1.5/Quendix.exe", "releases/1.5/Quendix.exe", true},
        {"timestamp:1700000000\tpath:data/a.txt", "data/a.txt", true},
        {"path:data/a.txt release 1.5", "data/a.txt", true},
        {"path:data/a.txt.old", "data/a.txt", false},
        {"xpath:data/a.txt", "data/a.txt", false},
        {"path: data/a.txt", "data/a.txt", false},
        {"file:data/a.txt", "data/a.txt", false},
        {"", "data/a.txt", false},
    };
    for (const auto& [comment, path, named] : cases) {
        MinisignSignature signature;
        signature.trustedComment = comment;
        EXPECT_EQ(signature.namesPath(QString::fromUtf8(path)), named) << comment << " / " << path;
    }
}

TEST(MinisignTrustedComment, NamesAReleaseOnlyAsAWholeField)
{
    // The value is compared whole in both directions: 1.55 does not stand for 1.5, nor 1.5 for
    // 1.55. A version inside the path field does not count as a release.
    const std::tuple<const char*, const char*, bool> cases[] = {
        {"path:data/a.txt release:1.5", "1.5", true},
        {"release:1.5\tpath:data/a.txt", "1.5", true},
        {"path:data/a.txt release:1.55", "1.5", false},
        {"path:data/a.txt release:1.5", "1.55", false},
        {"path:data/a.txt release 1.5", "1.5", false},
        {"path:releases/1.5/a", "1.5", false},
    };
    for (const auto& [comment, release, named] : cases) {
        MinisignSignature signature;
        signature.trustedComment = comment;
        EXPECT_EQ(signature.namesRelease(QString::fromUtf8(release)), named)
            << comment << " / " << release;
    }
}

TEST(MinisignTrustedComment, SignedOnIsTheFirstSignedFieldAsAnIsoDate)
{
    // A date must exist as well as look right: 29 February is valid in 2024, a leap year, but not
    // in 2023.
    const std::tuple<const char*, std::optional<QDate>> cases[] = {
        {"path:config/version signed:2026-12-16", QDate(2026, 12, 16)},
        {"signed:2024-02-29\tpath:config/version", QDate(2024, 2, 29)},
        {"path:config/version signed:2023-02-29", std::nullopt},
        {"path:config/version signed:16.12.2026", std::nullopt},
        {"path:config/version signed:", std::nullopt},
        {"path:config/version", std::nullopt},
    };
    for (const auto& [comment, date] : cases) {
        MinisignSignature signature;
        signature.trustedComment = comment;
        EXPECT_EQ(signature.signedOn(), date) << comment;
    }
}

// The signer's calendar day may be one day ahead of UTC's; beyond that, or older than the
// limit, or without a date, the version file is warned about.
TEST(MinisignTrustedComment, SigningDateWarningsStartJustPastTheirLimits)
{
    // A fixed day keeps the ages constant. From 2026-06-20 to 2026-12-17 is exactly 180 days,
    // which is still within the limit; one day earlier makes 181 and warns.
    const QDate today(2026, 12, 17);
    const std::tuple<const char*, const char*> cases[] = {
        {"signed:2026-06-20", ""},  // 180 days
        {"signed:2026-06-19",
         "warning: config/version was signed on 2026-06-19, 181 days ago "
         "(more than 180): the release server may be holding back newer "
         "releases"},
        {"signed:2026-12-18", ""},
        {"signed:2026-12-19",
         "warning: config/version was signed on 2026-12-19, 2 days in the future (more than 1): "
         "its age cannot be judged, and the release server may be holding back newer releases"},
        {"path:config/version",
         "warning: the signature of config/version carries no signing date (signed:YYYY-MM-DD)"},
    };
    for (const auto& [comment, warning] : cases) {
        MinisignSignature signature;
        signature.trustedComment = comment;
        // No warning is compared as an empty string, which is how the table writes it.
        EXPECT_EQ(signingDateWarning(signature, QStringLiteral("config/version"), today, 180)
                      .value_or(QString()),
                  QString::fromUtf8(warning))
            << comment;
    }
}

}  // namespace
}  // namespace quendix::testing
