#pragma once

#include "platform/outlook/Attachments.h"
#include "platform/outlook/OutlookItem.h"
#include "platform/outlook/TelephoneFields.h"

#include <array>

namespace outlook {

// A contact: a vCard. The names come from N (and from FN, split at its last blank, when there is no N), the company
// from ORG, the ten telephone properties from the TEL lines by the table of telephone fields, the picture from an
// inline PHOTO (a photo given by address is never fetched).
class ContactItem : public OutlookItem
{
    Q_OBJECT
    Q_PROPERTY(QString FirstName READ FirstName WRITE setFirstName)
    Q_PROPERTY(QString LastName READ LastName WRITE setLastName)
    Q_PROPERTY(QString FullName READ FullName)
    Q_PROPERTY(QString CompanyName READ CompanyName WRITE setCompanyName)
    Q_PROPERTY(bool HasPicture READ HasPicture)
    Q_PROPERTY(QString PrimaryTelephoneNumber READ PrimaryTelephoneNumber WRITE setPrimaryTelephoneNumber)
    Q_PROPERTY(QString BusinessTelephoneNumber READ BusinessTelephoneNumber WRITE setBusinessTelephoneNumber)
    Q_PROPERTY(QString Business2TelephoneNumber READ Business2TelephoneNumber WRITE setBusiness2TelephoneNumber)
    Q_PROPERTY(QString BusinessFaxNumber READ BusinessFaxNumber WRITE setBusinessFaxNumber)
    Q_PROPERTY(QString CarTelephoneNumber READ CarTelephoneNumber WRITE setCarTelephoneNumber)
    Q_PROPERTY(QString CompanyMainTelephoneNumber READ CompanyMainTelephoneNumber WRITE setCompanyMainTelephoneNumber)
    Q_PROPERTY(QString Home2TelephoneNumber READ Home2TelephoneNumber WRITE setHome2TelephoneNumber)
    Q_PROPERTY(QString HomeTelephoneNumber READ HomeTelephoneNumber WRITE setHomeTelephoneNumber)
    Q_PROPERTY(QString HomeFaxNumber READ HomeFaxNumber WRITE setHomeFaxNumber)
    Q_PROPERTY(QString MobileTelephoneNumber READ MobileTelephoneNumber WRITE setMobileTelephoneNumber)

public:
    ContactItem(std::shared_ptr<Store> store, QString folder, QString file, VComponent card, int place = 0);
    // A new contact of the folder with a fresh UID; it has no file until it is saved.
    static std::unique_ptr<ContactItem> createNew(std::shared_ptr<Store> store, const QString& folder);

    // "IPM.Contact"; a group card (KIND:group) is "IPM.DistList".
    QString MessageClass() const override;
    QString FirstName() const;
    QString LastName() const;
    QString FullName() const;
    QString CompanyName() const;
    void setFirstName(const QString& name);
    void setLastName(const QString& name);
    void setCompanyName(const QString& name);

    // The telephone field at the table position (0-9); empty when the card has no number for it.
    QString telephone(int index) const;
    // Where that field's number stands among the card's lines, so numbers can be taken in the card's order;
    // -1 when the card has none for it.
    int telephonePosition(int index) const
    {
        return index >= 0 && index < telephone::kFieldCount ? m_tel[size_t(index)] : -1;
    }
    void setTelephone(int index, const QString& number);
    QString PrimaryTelephoneNumber() const { return telephone(0); }
    void setPrimaryTelephoneNumber(const QString& v) { setTelephone(0, v); }
    QString BusinessTelephoneNumber() const { return telephone(1); }
    void setBusinessTelephoneNumber(const QString& v) { setTelephone(1, v); }
    QString Business2TelephoneNumber() const { return telephone(2); }
    void setBusiness2TelephoneNumber(const QString& v) { setTelephone(2, v); }
    QString BusinessFaxNumber() const { return telephone(3); }
    void setBusinessFaxNumber(const QString& v) { setTelephone(3, v); }
    QString CarTelephoneNumber() const { return telephone(4); }
    void setCarTelephoneNumber(const QString& v) { setTelephone(4, v); }
    QString CompanyMainTelephoneNumber() const { return telephone(5); }
    void setCompanyMainTelephoneNumber(const QString& v) { setTelephone(5, v); }
    QString Home2TelephoneNumber() const { return telephone(6); }
    void setHome2TelephoneNumber(const QString& v) { setTelephone(6, v); }
    QString HomeTelephoneNumber() const { return telephone(7); }
    void setHomeTelephoneNumber(const QString& v) { setTelephone(7, v); }
    QString HomeFaxNumber() const { return telephone(8); }
    void setHomeFaxNumber(const QString& v) { setTelephone(8, v); }
    QString MobileTelephoneNumber() const { return telephone(9); }
    void setMobileTelephoneNumber(const QString& v) { setTelephone(9, v); }

    bool HasPicture() const { return !pictureData().isEmpty(); }
    QByteArray pictureData() const;
    // Puts the picture inline (JPEG); empty bytes remove it.
    void setPicture(const QByteArray& jpeg);
    class Attachments Attachments() const;

protected:
    VComponent& fields() override { return m_component; }
    const VComponent& fields() const override { return m_component; }
    QString fileSuffix() const override { return QStringLiteral(".vcf"); }
    void beforeSave() override;

private:
    void mapTelephones();
    QStringList nameParts() const;
    void setNamePart(int index, const QString& value);

    std::array<int, telephone::kFieldCount> m_tel{}; // property index of each field's TEL, or -1
};

// What the number lookups keep of each component as they read a file: of a card the lines a contact item reads
// (UID, names, company, photo, kind), the first of each, and the TELs that the ten fields may take
// (telephone::Tally); of anything else its UID. The rest is counted, not kept, so a card of a million lines is
// read in the memory of a small one. A card read so is shown, never saved.
LineFilters lookupLines();

// "IPM.Contact"; a group card (KIND:group) is "IPM.DistList".
QString cardMessageClass(const VComponent& card);
// A card's ten telephone fields in table order, as a contact item of it reads them (empty where the card has no
// number), read without making an item: the number buffer reads cards on a thread of its own. A number beyond
// the ten fields is passed over; the card's are noted in one log line.
std::array<QString, telephone::kFieldCount> cardTelephones(const VComponent& card, const QString& file);

// One TEL line of a card: its number as the telephone fields read it, and its TYPE values in lower case ("pref"
// for a vCard 4.0 PREF parameter too).
struct TelephoneLine
{
    QString number;
    QStringList types;
};
// Every TEL line of a card in the card's order, however many: the contact imports give the numbers columns of
// their own.
QList<TelephoneLine> cardTelephoneLines(const VComponent& card);

// The name a card goes by: its formatted name (FN), which keeps the order the card's owner writes it in (a
// family name first, as in 王小明), else its first and last name.
QString cardName(const QString& fullName, const QString& firstName, const QString& lastName);
// The same of a card, read without making an item (which would note its numbers beyond the fields).
QString cardName(const VComponent& card);

} // namespace outlook
