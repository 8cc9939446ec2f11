/*
 * Checks that merging one label into another is all or nothing. mergeInto() gives the fields of
 * the old label to the target and deletes the old label inside one transaction. A failure on the
 * way throws and rolls everything back, so the same merge can be tried again with the same
 * objects.
 */
#include "frameworks/RAViroDezad/DMField.h"
#include "frameworks/RAViroDezad/DMType.h"
#include "frameworks/RAViroDezad/VeilDBManager.h"
#include "tests/frameworks/RAViroDezad/TestVault.h"

#include <gtest/gtest.h>

using namespace rr;
using rr::test::TestVault;

namespace {

// "Login" on three fields of two entries, "Account" on one.
class LabelMergeTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // Labels are saved before the fields that refer to them.
        login = DMType::create(QStringLiteral("Login"));
        login->save();
        account = DMType::create(QStringLiteral("Account"));
        account->save();
        auto mail = DMEntry::create();
        mail->setName(QStringLiteral("Mail"));
        mail->addFieldObject(DMField::create(login, QStringLiteral("jane")));
        mail->addFieldObject(DMField::create(account, QStringLiteral("jd-42")));
        mail->addFieldObject(DMField::create(login, QStringLiteral("jane.doe")));
        mail->save();
        auto bank = DMEntry::create();
        bank->setName(QStringLiteral("Bank"));
        bank->addFieldObject(DMField::create(login, QStringLiteral("doe")));
        bank->save();
    }

    // Reads the fields from the database by the label's key, and sorts the values because their
    // order does not matter here.
    static QStringList valuesOf(const DMTypePtr& type)
    {
        QStringList values;
        for (const DMFieldPtr& field : DMField::fieldsForType(type->key()))
            values << field->value();
        values.sort();
        return values;
    }

    TestVault vault;
    DMTypePtr login, account;
};

TEST_F(LabelMergeTest, EveryFieldMovesToTheTargetAndTheOldLabelIsGone)
{
    login->mergeInto(account);

    EXPECT_EQ(valuesOf(account), (QStringList{QStringLiteral("doe"), QStringLiteral("jane"),
                                              QStringLiteral("jane.doe"), QStringLiteral("jd-42")}));
    EXPECT_FALSE(DMType::typeWithKey(login->key()));
    EXPECT_EQ(DMType::getCountForType(login->key()), 0);
    // One field of its own and three taken over. The target object in memory has to know the new
    // count as well.
    EXPECT_EQ(account->frequency(), 4);
    EXPECT_FALSE(vault.manager.inTransaction());
}

TEST_F(LabelMergeTest, AFailureMidwayLeavesBothLabelsAndEveryFieldAsTheyWere)
{
    // The first field moves; the second fails to save.
    vault.manager.execute(
        QStringLiteral("CREATE TEMP TRIGGER fail_midway BEFORE UPDATE OF type_id ON fields "
                       "WHEN (SELECT COUNT(*) FROM fields WHERE type_id = NEW.type_id) >= 2 "
                       "BEGIN SELECT RAISE(ABORT, 'disk full'); END;"));

    // Account starts with one field, so the first move sees a count of 1 and passes. It is then 2,
    // and the trigger aborts the second move.
    EXPECT_THROW(login->mergeInto(account), DatabaseException);

    EXPECT_FALSE(vault.manager.inTransaction());
    // All three values are back, including the one that had already moved.
    EXPECT_EQ(valuesOf(login),
              (QStringList{QStringLiteral("doe"), QStringLiteral("jane"), QStringLiteral("jane.doe")}));
    EXPECT_EQ(valuesOf(account), QStringList{QStringLiteral("jd-42")});
    ASSERT_TRUE(DMType::typeWithKey(login->key()));
    EXPECT_EQ(DMType::typeWithKey(login->key())->name(), QStringLiteral("Login"));

    // Once the cause is gone the same merge goes through.
    vault.manager.execute(QStringLiteral("DROP TRIGGER fail_midway;"));
    login->mergeInto(account);
    EXPECT_EQ(valuesOf(account).size(), 4);
}

TEST_F(LabelMergeTest, ALabelIsNotMergedIntoItselfOrNothing)
{
    // Merging a label into itself would end by deleting the label that its fields still use, so it
    // is refused before anything changes.
    EXPECT_THROW(login->mergeInto(login), DatabaseException);
    EXPECT_THROW(login->mergeInto(nullptr), DatabaseException);
    EXPECT_EQ(valuesOf(login).size(), 3);
}

} // namespace
