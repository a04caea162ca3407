// What the database records read of a client's margin row: the rows of the margin-call notices and
// of the closing log.
#pragma once

#include <string>

class CVantrel_MarginRow;

// What the records read of a client's margin row, named as the row names them. The margin row answers
// for itself; tests answer with values of their own.
class CVantrel_DBRowValues {
public:
    virtual ~CVantrel_DBRowValues() = default;
    virtual std::string GetFirmCode() const = 0;
    virtual std::string GetClientCode() const = 0;
    // 0 spot only, 1 spot and derivatives, 2 derivatives only.
    virtual int GetMarketType() const = 0;
    virtual int GetClientType() const = 0;
    virtual int GetRowKind() const = 0;
    virtual std::string GetLinkedCode() const = 0;
    virtual int GetKind() const = 0;  // the limit kind
    virtual double GetSpotAssets() const = 0;
    virtual double GetSpotStartMargin() const = 0;
    virtual double GetSpotMinMargin() const = 0;
    virtual double GetSpotMargin() const = 0;
    virtual double GetSpotLevel0Limit() const = 0;
    virtual double GetSpotValue5() const = 0;
    virtual double GetSpotValue6() const = 0;
    virtual double GetSpotValue43() const = 0;
    virtual double GetSpotValue44() const = 0;
    virtual double GetSpotNcr1() const = 0;
    virtual double GetSpotNcr2() const = 0;
    virtual bool GetHostParam36Flag() const = 0;
    virtual double GetValue(int riskParam) const = 0;
    virtual int GetDerivativesLevel(int levelSet, bool restrict) const = 0;
    virtual double GetSumValue() const = 0;
    virtual double GetGrossLimitOfClient() const = 0;
};

// The margin row answering for itself.
class CVantrel_MarginRowDBValues : public CVantrel_DBRowValues {
public:
    explicit CVantrel_MarginRowDBValues(const CVantrel_MarginRow& row) : m_row(row) {}
    std::string GetFirmCode() const override;
    std::string GetClientCode() const override;
    int GetMarketType() const override;
    int GetClientType() const override;
    int GetRowKind() const override;
    std::string GetLinkedCode() const override;
    int GetKind() const override;
    double GetSpotAssets() const override;
    double GetSpotStartMargin() const override;
    double GetSpotMinMargin() const override;
    double GetSpotMargin() const override;
    double GetSpotLevel0Limit() const override;
    double GetSpotValue5() const override;
    double GetSpotValue6() const override;
    double GetSpotValue43() const override;
    double GetSpotValue44() const override;
    double GetSpotNcr1() const override;
    double GetSpotNcr2() const override;
    bool GetHostParam36Flag() const override;
    double GetValue(int riskParam) const override;
    int GetDerivativesLevel(int levelSet, bool restrict) const override;
    double GetSumValue() const override;
    double GetGrossLimitOfClient() const override;

private:
    const CVantrel_MarginRow& m_row;
};
