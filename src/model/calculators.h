// The what-if calculators of one client and one instrument: what the portfolio value V, the initial
// margin A and the minimal margin B become when the position P changes by x (Apply), and which change
// brings the free value V - A to a target (Solve). Nothing is asked of the host but its infinity
// marker; a solve without an answer throws invalid_calc_exception with a text of the string table,
// before anything changes.
//
// A price or cross rate of 0, and any step whose result is not a finite number, is refused the same
// way before it is divided by or rounded, so that no infinite or undefined change is ever applied.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

class invalid_calc_exception : public std::exception {
public:
    explicit invalid_calc_exception(std::string text) : m_text(std::move(text)) {}
    // The text of a string-table id in the current language.
    explicit invalid_calc_exception(int stringId);
    const char* what() const noexcept override { return m_text.c_str(); }

private:
    std::string m_text;
};

class ICalculator {
public:
    virtual ~ICalculator() = default;
    virtual void Apply(double x) = 0;
    virtual double Solve(double target) = 0;
    virtual double GetPortfolioValue() const = 0;
    virtual double GetPosition() const = 0;
    virtual double GetInitialMargin() const = 0;
    virtual double GetMinimalMargin() const = 0;
    virtual double GetFree() const = 0;
    virtual void SetValues(double v, double a, double b) = 0;
    virtual void SetPosition(double p) = 0;
};

class BaseCalculator : public ICalculator {
public:
    double GetPortfolioValue() const override { return m_v; }
    double GetPosition() const override { return m_p; }
    double GetInitialMargin() const override { return m_a; }
    double GetMinimalMargin() const override { return m_b; }
    double GetFree() const override { return m_v - m_a; }
    void SetValues(double v, double a, double b) override;
    void SetPosition(double p) override { m_p = p; }

protected:
    double m_v = 0;
    double m_p = 0;
    double m_a = 0;
    double m_b = 0;
};

// A security, or a currency moved in or out with its discounts.
class MarginalCalculator : public BaseCalculator {
public:
    // Mode 0: deposit or withdrawal of the instrument; mode 1: bought or sold against money.
    static constexpr int kDepositMode = 0;
    static constexpr int kBuySellMode = 1;

    explicit MarginalCalculator(bool money) : m_money(money) {}

    void Init(int mode, double v, double a, double b, double initialLong, double minimalLong, double initialShort,
              double minimalShort, int32_t flags);
    // The value of one unit of position in the portfolio currency.
    void SetPrice(double price) { m_price = price; }

    void Apply(double x) override;
    double Solve(double target) override;

private:
    bool LongsFree() const;

    bool m_money;
    int32_t m_mode = kDepositMode;
    double m_price = 0;
    double m_initialLong = 1.0;
    double m_minimalLong = 1.0;
    double m_initialShort = 0;
    double m_minimalShort = 0;
    int32_t m_flags = 0;
};

// Money deposited or withdrawn.
class MoneyMarginalCalculator : public BaseCalculator {
public:
    explicit MoneyMarginalCalculator(double price) : m_price(price) {}
    void Apply(double x) override;
    double Solve(double target) override;

private:
    double m_price;
};

// A currency bought or sold through an exchange instrument.
class CurrencyBuySellCalculator : public BaseCalculator {
public:
    CurrencyBuySellCalculator(double p, double v, double a, double b, double tradePrice, double valuationRate,
                              double initialLong, double minimalLong, double initialShort, double minimalShort);
    void Apply(double x) override;
    double Solve(double target) override;

private:
    double m_tradePrice;
    double m_valuationRate;
    double m_initialLong;
    double m_minimalLong;
    double m_initialShort;
    double m_minimalShort;
};

// The margin m after the position P changes by x at price p with long and short discounts dL and dS;
// with longsFree longs carry no margin.
double CalcMarginAfterChange(double m, double p, double x, double price, double dL, double dS, bool longsFree);
// x + 0.5 for x >= 0, x - 0.5 otherwise, truncated toward zero.
int64_t RoundHalfAway(double x);
// a between b and c inclusive, in either order, with the tolerant comparisons.
bool IsBetween(double a, double b, double c);
// +1, -1, or 0 for exactly 0; a NaN gives -1.
int Sign(double x);
