// The calendar and number helpers of the rollover: working days (no holiday calendar: Saturday and
// Sunday only), the day counts that split a REPO term by year, price and rate conversions and the
// decimals of a rate. Dates are ints YYYYMMDD.
#pragma once

#include <cstdint>
#include <string>

bool IsLeapYear(int year);
int DaysInYear(int year);
bool IsWeekendDate(int date);
// The first working day after the date (never the date itself); the date itself when it is not valid.
int NextWorkingDay(int date);

// The days of a term from a up to the first year end it crosses (all of it when a and b lie in one
// year), and the days from 1 January of b's year to b (0 within one year). The whole years between
// are counted by RepoYearFraction.
int DaysToYearEnd(int a, int b);
int DaysFromYearStart(int a, int b);
// The term from a to b in years: each year it spans contributes its days divided by its own length,
// so the parts always add up to the term.
double RepoYearFraction(int a, int b);

// The settle date a settle code names without a settle-date record: "T0" and "B0" the trade date,
// "Bnn" the trade date plus nn days; false for any other code.
bool SettleDateOfCode(const std::string& code, int tradeDate, int* date);

// Price kind 1 gives v, kind 2 v / 100 x base + shift, other kinds 0.
double PriceFromRate(double v, double base, double shift, int priceKind);
// Kind 1 gives p, kind 2 100 x (p - shift) / base (0 for a base of 0), other kinds 0.
double RateFromPrice(double p, double base, double shift, int priceKind);
// The significant decimals of x printed at the precision.
int CountDecimals(double x, int precision);

