#pragma once
// What a reply's status means, the one rule for every transfer: only a 2xx reply is the service's yes.
// Nothing follows a redirect, so after a 3xx nothing was done; anything else is a refusal or an error
// page.
inline bool IsSuccessStatus(long httpStatus) { return httpStatus >= 200 && httpStatus <= 299; }
