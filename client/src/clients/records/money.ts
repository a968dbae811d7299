// Money as the client screens show it.

import { formatMoney } from '../../production';

/** "$12,500": "$" with English digit grouping. */
export const moneyLong = (amount: number): string => formatMoney(amount);

/** "$13k": "$" with the thousands, no decimals, and "k". */
export const moneyShort = (amount: number): string => `$${Math.round(amount / 1000)}k`;
