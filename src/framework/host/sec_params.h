// One value of a security each: the fixed field of its row in table 3 where the row has one, else the
// host's current parameter of that name, else a fixed default. Names are passed exactly as written.
#pragma once

#include <cstdint>
#include <string>

// Row field first.
int GetLotSize(int secIndex);
double GetFaceValue(int secIndex);
double GetAccruedInt(int secIndex);
double GetSecPriceStep(int secIndex);
int GetSecScale(int secIndex);
int GetQtyScale(int secIndex);
int GetSecType(int secIndex);
// False when neither the row nor the host has the value; `flag` goes to the host's typed request.
bool GetCouponPeriod(int secIndex, int16_t* period, uint8_t flag = 0);
bool GetCouponValue(int secIndex, double* value, uint8_t flag = 0);
bool GetNextCoupon(int secIndex, int32_t* date, uint8_t flag = 0);

// Named parameter only; a missing parameter gives 0.
int GetLot(int secIndex);  // 1 unless the host gives a positive lot
double GetLastPrice(int secIndex);
double GetPrevPrice(int secIndex);
double GetBasePrice(int secIndex);
double GetBgonp(int secIndex);
double GetBuyDepo(int secIndex);
double GetSellDepo(int secIndex);
double GetCrossRateParam(int secIndex);
double GetPrevLegalClosePrice(int secIndex);
int GetSettleDateParam(int secIndex);
std::string GetSettleCode(int secIndex);
