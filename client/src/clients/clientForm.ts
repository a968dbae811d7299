// The client form's values and the row it writes.

import { DEFAULT_FREQUENCY, type ClientRow } from './records';

export interface ClientFormValues {
  name: string;
  email: string;
  phone: string;
  notes: string;
  renewalDate: string;
  contractEndDate: string;
  retainer: boolean;
  frequency: string;
}

export const EMPTY_CLIENT_FORM: ClientFormValues = {
  name: '',
  email: '',
  phone: '',
  notes: '',
  renewalDate: '',
  contractEndDate: '',
  retainer: false,
  frequency: DEFAULT_FREQUENCY,
};

export function formFromClient(c: ClientRow): ClientFormValues {
  return {
    name: c.name,
    email: c.contact_email ?? '',
    phone: c.contact_phone ?? '',
    notes: c.notes ?? '',
    renewalDate: c.renewal_date ?? '',
    contractEndDate: c.contract_end_date ?? '',
    retainer: c.retainer,
    frequency: c.retainer_frequency ?? DEFAULT_FREQUENCY,
  };
}

export type ClientFields = Pick<
  ClientRow,
  | 'name'
  | 'contact_email'
  | 'contact_phone'
  | 'notes'
  | 'renewal_date'
  | 'contract_end_date'
  | 'retainer'
  | 'retainer_frequency'
>;

const textOrNull = (v: string) => v.trim() || null;

/** Texts trimmed (null when empty), dates null when empty, a frequency only with the retainer. */
export function clientFields(v: ClientFormValues): ClientFields {
  return {
    name: v.name.trim(),
    contact_email: textOrNull(v.email),
    contact_phone: textOrNull(v.phone),
    notes: textOrNull(v.notes),
    renewal_date: v.renewalDate || null,
    contract_end_date: v.contractEndDate || null,
    retainer: v.retainer,
    retainer_frequency: v.retainer ? v.frequency || DEFAULT_FREQUENCY : null,
  };
}

/** A blank name is never sent. */
export const clientFormReady = (v: ClientFormValues) => v.name.trim() !== '';
